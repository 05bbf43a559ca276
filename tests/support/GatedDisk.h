// A disk for the file writer (platform/foundation/FileWriter.h) that holds
// every write until the test lets it through: what is handed over waits in
// memory meanwhile, so a test sees what reads get before the disk has it.
#pragma once

#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::test {

// Notes each copy handed to it ("NAME=BYTES") and, once let through,
// writes it as the writer would. Put in while it lives.
class GatedDisk {
public:
    GatedDisk()
    {
        platform::setFileWriterSink([this](const std::filesystem::path& file, std::string_view bytes, mode_t mode) { return write(file, bytes, mode); });
    }
    ~GatedDisk()
    {
        open();
        platform::flushFileWriter();
        platform::setFileWriterSink({});
    }

    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits until the writer has handed over COUNT copies.
    bool waitForHanded(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_handed.size() >= count; });
    }
    std::vector<std::string> handed()
    {
        std::lock_guard lock(m_mutex);
        return m_handed;
    }
    bool timedOut()
    {
        std::lock_guard lock(m_mutex);
        return m_timedOut;
    }

private:
    bool write(const std::filesystem::path& file, std::string_view bytes, mode_t mode)
    {
        std::unique_lock lock(m_mutex);
        m_handed.push_back(file.filename().string() + "=" + std::string(bytes));
        m_changed.notify_all();
        // Only a fail-safe: a test that forgets to open the gate fails
        // instead of hanging.
        if (!m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_open; }))
            m_timedOut = true;
        lock.unlock();
        return platform::writeFileAtomically(file, bytes, mode);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_handed;
    bool m_open = false;
    bool m_timedOut = false;
};

}
