/*
 * Packs named 16-bit PCM clips into one bank image, reads such images back, and turns a WAV file
 * in memory into a clip for packing. To read a bank, ParseTable fills the entry list and checks it
 * against the file size, then TakeSamples copies the sample data out; a streaming user stops after
 * the table. To write one, clips filled by QirSoundReadWav or by hand go to QirSoundBankWrite.
 * Parsing goes through a bounds-checked cursor.
 */
#include "QirLinuxSoundBank.h"

#include <cstring>
#include <set>

namespace {

constexpr char kMagic[4] = {'Z', 'S', 'B', '1'};

// Little-endian cursor over bytes it does not own. Once a read would pass the end, ok stays false
// and later reads give 0, so callers can read several fields and test ok once.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool ok = true;

    // Takes the lowest byte first: the bytes 44 AC read as two bytes give 0xAC44, which is 44100.
    uint32_t Get(int bytes) {
        if (!ok || size - at < size_t(bytes) || at > size) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint32_t(data[at + i]) << (8 * i);
        at += size_t(bytes);
        return v;
    }
    bool Skip(size_t n) {
        if (!ok || size - at < n) return ok = false;
        at += n;
        return true;
    }
};

void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

// Checks neither the magic nor the values, so a nonzero result means just that the table lies
// wholly inside the given bytes.
size_t QirSoundBank::TableBytes(const uint8_t* data, size_t size) {
    Reader r{data, size};
    if (!r.Skip(4)) return 0;
    uint32_t count = r.Get(4);
    for (uint32_t i = 0; i < count && r.ok; ++i) {
        uint32_t nameLength = r.Get(2);
        r.Skip(nameLength);
        r.Skip(4 + 2 + 4 + 4);
    }
    return r.ok ? r.at : 0;
}

// On false, m_entries may still hold the entries read before the bad one, so it must not be used
// then. size covers the bytes at hand and fileSize bounds the sample data, which lets a streaming
// bank parse from its first part.
bool QirSoundBank::ParseTable(const uint8_t* data, size_t size, size_t fileSize) {
    m_entries.clear();
    if (size < 8 || std::memcmp(data, kMagic, 4) != 0) return false;
    Reader r{data, size};
    r.Skip(4);
    uint32_t count = r.Get(4);
    if (count > 65536) return false;
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        QirSoundBankEntry e;
        uint32_t nameLength = r.Get(2);
        if (!r.ok || size - r.at < nameLength) return false;
        e.name.assign(reinterpret_cast<const char*>(data + r.at), nameLength);
        r.Skip(nameLength);
        e.sampleRate = r.Get(4);
        e.channels = uint16_t(r.Get(2));
        e.frames = r.Get(4);
        e.offset = r.Get(4);
        if (!r.ok || e.name.empty() || !names.insert(e.name).second) return false;
        if (e.channels < 1 || e.channels > 2 || e.sampleRate < 8000 || e.sampleRate > 192000) return false;
        // Needs 64 bits: 0x80000000 stereo frames take 2^33 bytes, which would wrap to 0 in 32
        // bits and pass the check.
        uint64_t end = uint64_t(e.offset) + uint64_t(e.frames) * e.channels * 2u;
        if (end > fileSize || e.offset < r.at) return false;
        m_entries.push_back(std::move(e));
    }
    return true;
}

// Has no bounds checks of its own: it relies on a successful ParseTable with fileSize equal to the
// length of this data.
void QirSoundBank::TakeSamples(const uint8_t* data) {
    for (QirSoundBankEntry& e : m_entries) {
        size_t count = size_t(e.frames) * e.channels;
        e.samples.resize(count);
        const uint8_t* p = data + e.offset;
        for (size_t i = 0; i < count; ++i) e.samples[i] = int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)));
    }
}

const QirSoundBankEntry* QirSoundBank::Find(const std::string& name) const {
    for (const QirSoundBankEntry& e : m_entries)
        if (e.name == name) return &e;
    return nullptr;
}

size_t QirSoundBank::SampleBytes() const {
    size_t total = 0;
    for (const QirSoundBankEntry& e : m_entries) total += e.DataBytes();
    return total;
}

// Checks the sources before writing and adds up the table size on the way, because the first
// sample offset depends on it. One entry named "ab" gives 8 + 2 + 2 + 14 = 26, so its samples
// start at byte 26.
bool QirSoundBankWrite(const std::vector<QirSoundBankSource>& sources, std::vector<uint8_t>& image,
                       std::string* error) {
    image.clear();
    std::set<std::string> names;
    size_t tableBytes = 8;
    for (const QirSoundBankSource& s : sources) {
        if (s.name.empty() || s.name.size() > 65535 || !names.insert(s.name).second) {
            SetError(error, "empty, too long or duplicate entry name '" + s.name + "'");
            return false;
        }
        if (s.channels < 1 || s.channels > 2 || s.samples.size() % s.channels != 0) {
            SetError(error, "entry '" + s.name + "': channel count must be 1 or 2 with whole frames");
            return false;
        }
        if (s.sampleRate < 8000 || s.sampleRate > 192000) {
            SetError(error, "entry '" + s.name + "': sample rate out of range");
            return false;
        }
        tableBytes += 2 + s.name.size() + 14;
    }
    image.insert(image.end(), kMagic, kMagic + 4);
    Put(image, uint32_t(sources.size()), 4);
    uint64_t offset = tableBytes;
    for (const QirSoundBankSource& s : sources) {
        Put(image, uint32_t(s.name.size()), 2);
        image.insert(image.end(), s.name.begin(), s.name.end());
        Put(image, s.sampleRate, 4);
        Put(image, s.channels, 2);
        Put(image, uint32_t(s.samples.size() / s.channels), 4);
        Put(image, uint32_t(offset), 4);
        offset += s.samples.size() * 2;
        // Tested after each entry, so the next entry's offset still fits its 32-bit field.
        if (offset > 0xFFFFFFFFull) {
            SetError(error, "bank larger than 4 GiB");
            image.clear();
            return false;
        }
    }
    for (const QirSoundBankSource& s : sources)
        for (int16_t v : s.samples) Put(image, uint16_t(v), 2);
    return true;
}

// Walks the chunks up to the data chunk. Leaves the name to the caller, and may have changed the
// format fields of out when it returns false.
bool QirSoundReadWav(const uint8_t* data, size_t size, QirSoundBankSource& out, std::string* error) {
    Reader r{data, size};
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        SetError(error, "not a RIFF/WAVE file");
        return false;
    }
    r.Skip(12);
    bool haveFormat = false;
    uint16_t bits = 0;
    while (r.ok && size - r.at >= 8) {
        const uint8_t* id = data + r.at;
        r.Skip(4);
        uint32_t length = r.Get(4);
        if (size - r.at < length) {
            SetError(error, "truncated chunk");
            return false;
        }
        if (std::memcmp(id, "fmt ", 4) == 0 && length >= 16) {
            Reader f{data + r.at, length};
            uint16_t format = uint16_t(f.Get(2));
            out.channels = uint16_t(f.Get(2));
            out.sampleRate = f.Get(4);
            f.Get(4);
            f.Get(2);
            bits = uint16_t(f.Get(2));
            if (format != 1 || bits != 16 || out.channels < 1 || out.channels > 2) {
                SetError(error, "only 16-bit PCM mono or stereo is supported");
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat) {
                SetError(error, "data chunk before format chunk");
                return false;
            }
            size_t count = length / 2;
            // Drops a trailing partial frame: 15 bytes of stereo hold 7 samples, of which 6 are
            // kept.
            count -= count % out.channels;
            out.samples.resize(count);
            const uint8_t* p = data + r.at;
            for (size_t i = 0; i < count; ++i)
                out.samples[i] = int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)));
            return true;
        }
        // RIFF pads odd chunks to an even length, so a 5-byte chunk takes 6 bytes.
        r.Skip(length + (length & 1u));
    }
    SetError(error, "no data chunk");
    return false;
}
