/*
 * Turns analytics calls into JSON lines and appends them to a size-limited local file. The public
 * functions build a record and hand it to Emit, which formats it for the Writer if a file is set
 * and keeps the record itself while recording is on. The Writer collects lines under its lock, and
 * its thread takes them in batches and writes them with the lock released. That lock covers the
 * Writer alone; the file name, recording flag and records in SinkState have none, so callers must
 * not use them from several threads at once.
 */
#include "NuvAnalyticsSink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "NuvLog.h"

namespace {

// Appends batches of lines to the file on a thread of its own. A process
// forked from one with a writer writes its own lines directly (the writer
// thread is not copied into the child).
class Writer {
public:
    ~Writer() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Run returns only once m_pending is empty, so lines already queued are written before
            // the join ends.
            m_stop = true;
        }
        m_wake.notify_all();
        // A forked child's copy names a thread that is not there: left alone.
        if (m_thread && m_owner == getpid()) {
            m_thread->join();
            delete m_thread;
        }
    }

    void Append(const std::string& line) {
        std::unique_lock<std::mutex> guard(m_lock);
        if (m_file.empty()) return;
        // m_stop is also set while Flush joins the thread. A line arriving then is written here,
        // on the caller's thread, because the stopping thread may no longer pick it up.
        if (m_stop || (m_thread && m_owner != getpid())) {
            std::string batch = line;
            WriteBatch(m_file, batch, m_limit);
            return;
        }
        if (!m_thread) {
            m_owner = getpid();
            m_thread = new std::thread([this] { Run(); });
        }
        m_pending += line;
        ++m_queued;
        m_wake.notify_all();
    }

    // Waits for what was queued so far, then points later lines at path.
    void SetFile(const std::string& path) {
        // Comes before taking the lock, which Flush needs itself. Run reads m_file when it takes a
        // batch, so older lines must be out before the path changes.
        Flush();
        std::lock_guard<std::mutex> guard(m_lock);
        m_file = path;
    }

    // Waits for what was queued so far and lets the writer thread end (the
    // next line starts another): a shut-down application leaves no thread.
    void Flush() {
        std::thread* thread = nullptr;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            // Lines are queued only when a thread exists, so without one there is nothing to wait
            // for.
            if (!m_thread || m_owner != getpid()) return;
            // Lines queued later do not extend the wait: with m_queued at 5 and m_written at 3, it
            // ends once m_written reaches 5.
            const uint64_t target = m_queued;
            m_done.wait(guard, [&] { return m_written >= target; });
            m_stop = true;
            thread = m_thread;
            // Cleared under the lock, so that a second Flush returns early instead of joining the
            // same thread again.
            m_thread = nullptr;
        }
        m_wake.notify_all();
        // Joined without the lock, because Run has to take it again to see m_stop and return.
        thread->join();
        delete thread;
        std::lock_guard<std::mutex> guard(m_lock);
        // Lowered only after the join; earlier, the old thread could miss the stop and wait
        // forever.
        m_stop = false;
    }

    void SetLimit(size_t bytes) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_limit = bytes ? bytes : NuvAnalyticsSink::kDefaultFileLimit;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;) {
            m_wake.wait(guard, [&] { return m_stop || !m_pending.empty(); });
            if (m_pending.empty() && m_stop) return;
            std::string batch;
            std::swap(batch, m_pending);
            // Read under the same lock as the swap, so it counts exactly the lines up to the end
            // of this batch.
            const uint64_t upTo = m_queued;
            const std::string file = m_file;
            const size_t limit = m_limit;
            guard.unlock();
            WriteBatch(file, batch, limit);
            guard.lock();
            // Advances even if the write failed, so Flush is not left waiting; failures are only
            // logged.
            m_written = upTo;
            m_done.notify_all();
        }
    }

    // Appends lines (whole lines, each ending in a newline) to file, moving
    // the file aside whenever the next line would take it over limit.
    static void WriteBatch(const std::string& file, std::string& lines, size_t limit) {
        if (file.empty() || lines.empty()) return;
        struct stat info {};
        // Taken from the disk for each batch, so bytes left by an earlier run count towards the
        // limit; a missing file counts as 0.
        size_t size = stat(file.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
        size_t start = 0;
        while (start < lines.size()) {
            // As many lines as fit; at least one into an empty file.
            size_t end = start;
            while (end < lines.size()) {
                size_t next = lines.find('\n', end);
                next = next == std::string::npos ? lines.size() : next + 1;
                // With limit 100, size 60 and two 30-byte lines, the first fits (90) and the
                // second does not (120), so it goes to a fresh file. A 150-byte line is let
                // through when size is 0, as it would fit nowhere.
                if (size + (next - start) > limit && (size > 0 || end > start)) break;
                end = next;
            }
            if (end == start) {
                MoveAside(file);
                // With size 0 the next pass takes at least one line, so the loop moves on.
                size = 0;
                continue;
            }
            // A failed append ends the batch, and its remaining lines are dropped.
            if (!Append(file, lines.data() + start, end - start)) break;
            size += end - start;
            start = end;
        }
        lines.clear();
    }

    static void MoveAside(const std::string& file) {
        const std::string older = file + ".1";
        if (std::rename(file.c_str(), older.c_str()) != 0)
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "Analytics: cannot move %s aside", file.c_str());
    }

    static bool Append(const std::string& file, const char* bytes, size_t count) {
        FILE* out = std::fopen(file.c_str(), "ab");
        if (!out) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "Analytics: cannot append to %s", file.c_str());
            return false;
        }
        const bool written = std::fwrite(bytes, 1, count, out) == count;
        // fclose is tested first so that the file is closed even after a short write; it also
        // reports errors from flushing the buffer.
        if (std::fclose(out) != 0 || !written) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "Analytics: cannot write to %s", file.c_str());
            return false;
        }
        return true;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;   // lines queued, or stop
    std::condition_variable m_done;   // a batch was written
    std::thread* m_thread = nullptr;  // owned; started by the first line
    pid_t m_owner = 0;                // the process that started m_thread
    std::string m_file;
    std::string m_pending;
    uint64_t m_queued = 0;   // lines queued since the start
    uint64_t m_written = 0;  // of which written
    size_t m_limit = NuvAnalyticsSink::kDefaultFileLimit;
    bool m_stop = false;
};

struct SinkState {
    std::string file;
    bool recording = false;
    std::vector<NuvAnalyticsRecord> records;
    Writer writer;
};

SinkState& State() {
    // Built on first use and destroyed at normal process exit, when the Writer's destructor writes
    // out what is still queued.
    static SinkState state;
    return state;
}

std::string Quoted(const std::string& text) {
    return "\"" + NuvAnalyticsSink::EscapeJSON(text) + "\"";
}

void Emit(NuvAnalyticsRecord record) {
    SinkState& state = State();
    if (!state.file.empty()) {
        std::string line = "{\"kind\":" + Quoted(record.kind) + ",\"name\":" + Quoted(record.name) +
                           ",\"amount\":" + std::to_string(record.amount) + ",\"params\":{";
        bool first = true;
        for (const auto& [key, value] : record.parameters) {
            if (!first) line += ",";
            first = false;
            line += Quoted(key) + ":" + Quoted(value);
        }
        // EscapeJSON leaves no raw newline inside a value, so this one ends the record, and
        // WriteBatch can split batches at newlines.
        line += "}}\n";
        state.writer.Append(line);
    }
    // Moves the record away, so it must stay after the line has been built from it.
    if (state.recording) state.records.push_back(std::move(record));
}

}  // namespace

std::string NuvAnalyticsRecord::Get(const std::string& key) const {
    // The first of several equal keys wins. An empty result can also be a stored empty value; Has
    // tells the two apart.
    for (const auto& [name, value] : parameters)
        if (name == key) return value;
    return "";
}

bool NuvAnalyticsRecord::Has(const std::string& key) const {
    for (const auto& entry : parameters)
        if (entry.first == key) return true;
    return false;
}

namespace NuvAnalyticsSink {

void StartSession(const char* apiKey, bool testMode) {
    Emit({"session_start", apiKey ? apiKey : "", testMode ? 1 : 0, {}});
}

void StopSession() {
    Emit({"session_stop", "", 0, {}});
}

void SendDeviceInformation(const NuvAnalyticsRecord::Parameters& parameters) {
    Emit({"device", "", 0, parameters});
}

void LogCustomEvent(const char* name, const NuvAnalyticsRecord::Parameters& parameters) {
    Emit({"event", name ? name : "", 0, parameters});
}

void LogRevenue(int amountCents, const NuvAnalyticsRecord::Parameters& parameters) {
    Emit({"revenue", "", amountCents, parameters});
}

void SetFile(const std::string& path) {
    State().writer.SetFile(path);
    State().file = path;
}

void Flush() {
    State().writer.Flush();
}

void SetFileLimit(size_t bytes) {
    State().writer.SetLimit(bytes);
}

const std::string& GetFile() {
    return State().file;
}

void SetRecording(bool on) {
    State().recording = on;
    State().records.clear();
}

const std::vector<NuvAnalyticsRecord>& GetRecords() {
    // Refers to the live list, which grows with each record while recording and is emptied by
    // SetRecording.
    return State().records;
}

std::string EscapeJSON(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace NuvAnalyticsSink
