#include "components/DataObject.h"

#include "components/ClipboardPort.h"

#include <stdexcept>

namespace zelmarin {

namespace {

// The reasons stay inside CopyToClipboard: the caller learns only true or false.
class EClipboardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

void TDataObject::OfferFormat(const com::FormatEtc& format, bool release)
{
    if (release)
        return;
    bool found = false;
    for (std::int32_t i = 0; i < m_formats.Count(); ++i) {
        if (m_formats.Get(i).cfFormat == format.cfFormat) {
            m_formats.Put(i, format);
            found = true;
        }
    }
    if (!found)
        m_formats.Add(format);
}

bool TDataObject::CopyToClipboard()
{
    if (m_formats.Count() == 0)
        return false;
    ClipboardPort& clipboard = ClipboardPort::current();
    try {
        if (!clipboard.open())
            throw EClipboardError("Cannot open clipboard");
        if (!clipboard.empty())
            throw EClipboardError("Cannot clear clipboard");
        for (std::int32_t i = 0; i < m_formats.Count(); ++i) {
            const com::FormatEtc format = m_formats.Get(i);
            // Only plain global-memory offers can be handed over; a combined medium is not one.
            if (format.tymed != com::kTymedHGlobal)
                continue;
            com::StgMedium medium;
            if (RenderData(format, medium) != com::kSOk || !clipboard.setData(format.cfFormat, medium.hGlobal))
                throw EClipboardError("Cannot add data to clipboard");
        }
        if (!clipboard.close())
            throw EClipboardError("Cannot close clipboard");
        return true;
    } catch (...) {
        // Whatever went wrong, leave nothing half-written behind and let the clipboard go;
        // when it was never opened both calls are refused and the old contents stay.
        clipboard.empty();
        clipboard.close();
        return false;
    }
}

} // namespace zelmarin
