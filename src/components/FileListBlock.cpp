// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/FileListBlock.h"

#include "crypto/codepage.h"

#include <QtEndian>

#include <cstdint>

namespace zelmarin {

namespace {

// Writes the value as four little-endian bytes whatever the host order; for example, 20 becomes 14
// 00 00 00.
void appendLe32(QByteArray& out, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

// Names travel like every other text of the program: Windows-1252 when they fit, else
// UTF-8, so that no name is lost and each one reads back as it was written.
QByteArray pathToAnsi(const QString& path)
{
    // The path goes to ToWireBytes as UTF-8, and its bytes are returned unchanged.
    const QByteArray utf8 = path.toUtf8();
    const std::string wire = ToWireBytes(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    return QByteArray(wire.data(), qsizetype(wire.size()));
}

QString ansiToPath(const QByteArray& bytes)
{
    const std::string utf8 = FromWireBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QByteArray buildFileListBlock(const QList<QByteArray>& ansiPaths)
{
    // The size is worked out in advance: the header, each path plus its zero, and the final zero.
    // For paths "a" and "bc" that is 20 + 2 + 3 + 1 = 26 bytes; an empty list gives 21.
    qsizetype size = kFileListHeaderSize + 1;
    for (const QByteArray& path : ansiPaths)
        size += path.size() + 1;

    QByteArray block;
    block.reserve(size);
    // The first field is the offset of the first name, just past the header.
    appendLe32(block, kFileListHeaderSize);  // pFiles
    appendLe32(block, 0);                    // pt.x
    appendLe32(block, 0);                    // pt.y
    appendLe32(block, 0);                    // fNC
    appendLe32(block, 0);                    // fWide: 8-bit names
    for (const QByteArray& path : ansiPaths) {
        block.append(path);
        block.append('\0');
    }
    block.append('\0');
    return block;
}

QByteArray buildFileListBlock(const QStringList& paths)
{
    QList<QByteArray> ansiPaths;
    ansiPaths.reserve(paths.size());
    for (const QString& path : paths)
        ansiPaths.append(pathToAnsi(path));
    return buildFileListBlock(ansiPaths);
}

std::optional<QStringList> parseFileListBlock(const QByteArray& block)
{
    if (block.size() < kFileListHeaderSize)
        return std::nullopt;
    const auto* data = reinterpret_cast<const uchar*>(block.constData());
    const quint32 firstName = qFromLittleEndian<quint32>(data);
    // The wide flag is the fifth 32-bit field, at offset 16.
    const bool wide = qFromLittleEndian<quint32>(data + 16) != 0;
    // The names must start after the header and inside the block.
    if (firstName < quint32(kFileListHeaderSize) || firstName >= quint32(block.size()))
        return std::nullopt;

    QStringList paths;
    qsizetype pos = firstName;
    const qsizetype unit = wide ? 2 : 1;
    for (;;) {
        qsizetype end = pos;
        // Scans whole characters from pos for a zero character. In wide mode, pairs are read at
        // even distances from pos.
        while (end + unit <= block.size()) {
            const bool zero = wide ? (data[end] == 0 && data[end + 1] == 0) : data[end] == 0;
            if (zero)
                break;
            end += unit;
        }
        // The scan ran off the end without meeting a zero.
        if (end + unit > block.size())
            return std::nullopt;  // a name without its terminating zero
        // An empty name right at the first offset gives an empty list.
        if (end == pos)
            return paths;  // the empty name that ends the list
        if (wide) {
            // Wide names are read as little-endian 16-bit units, one QChar each.
            QString name((end - pos) / 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < name.size(); ++i)
                name[i] = QChar(qFromLittleEndian<quint16>(data + pos + 2 * i));
            paths.append(name);
        } else {
            paths.append(ansiToPath(block.mid(pos, end - pos)));
        }
        // Steps past the terminating zero to the next name.
        pos = end + unit;
    }
}

} // namespace zelmarin
