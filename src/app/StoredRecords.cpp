// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StoredRecords.h"

#include "app/WorkFiles.h"

#include <QFile>

namespace zelmarin {

StoredRecords::StoredRecords(QString folder) : m_folder(std::move(folder)) {}

StoredRecords::~StoredRecords()
{
    m_open.reset();
    if (m_kept)
        return;
    for (const File& file : m_files)
        if (!file.stored.isEmpty())
            WorkFiles::removeFile(file.stored);
}

void StoredRecords::BeginFile(std::string_view name, std::uint32_t size)
{
    File file{std::string(name), WorkFiles::createUniqueFile(m_folder), size, 0, false};
    if (!file.stored.isEmpty()) {
        m_open = std::make_unique<QFile>(file.stored);
        if (!m_open->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly)) {
            m_open.reset();
            WorkFiles::removeFile(file.stored);
            file.stored.clear();
        }
    }
    m_files.push_back(std::move(file));
}

void StoredRecords::FileBytes(std::span<const std::uint8_t> bytes)
{
    File& file = m_files.back();
    file.arrived += std::uint32_t(bytes.size());
    if (!m_open)
        return;
    // Half the bytes must not pass for the attachment: the row gets no stored copy instead.
    if (m_open->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())) {
        m_open.reset();
        WorkFiles::removeFile(file.stored);
        file.stored.clear();
    }
}

void StoredRecords::closeFile()
{
    if (!m_open)
        return;
    File& file = m_files.back();
    const bool written = m_open->flush();
    m_open->close();
    if (!written || m_open->error() != QFileDevice::NoError) {
        WorkFiles::removeFile(file.stored);
        file.stored.clear();
    }
    m_open.reset();
}

void StoredRecords::EndFile() { closeFile(); }

void StoredRecords::FileCut(std::uint32_t arrived, std::uint32_t size)
{
    closeFile();
    File& file = m_files.back();
    file.cut = true;
    file.arrived = arrived;
    file.size = size;
}

bool StoredRecords::shortenCut(std::uint64_t bytes)
{
    if (m_files.empty() || !m_files.back().cut || m_files.back().stored.isEmpty())
        return false;
    File& file = m_files.back();
    if (!QFile::resize(file.stored, qint64(bytes))) {
        WorkFiles::removeFile(file.stored);
        file.stored.clear();
        return false;
    }
    file.arrived = std::uint32_t(bytes);
    return true;
}

} // namespace zelmarin
