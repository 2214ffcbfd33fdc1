#pragma once
// Sound bank files (".fsb"): a container of named 16-bit PCM entries.
//
// Layout, all integers little-endian:
//   "ZSB1"                      4 bytes
//   entry count                 u32
//   per entry:
//     name length               u16, then the name bytes (no terminator)
//     sample rate               u32 (8000..192000)
//     channels                  u16 (1 or 2)
//     frame count               u32
//     data offset               u32, from the start of the file
//   sample data                 interleaved signed 16-bit frames

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct QirSoundBankEntry {
    std::string name;
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint32_t frames = 0;
    uint32_t offset = 0;
    // Sample data of a whole bank; empty in a streaming bank.
    std::vector<int16_t> samples;

    size_t DataBytes() const { return size_t(frames) * channels * sizeof(int16_t); }
};

class QirSoundBank {
public:
    // Reads the header and entry table from the start of a bank image.
    // False when the image is malformed (bad magic, an entry outside the
    // image, a duplicate name, a channel count other than 1 or 2).
    bool ParseTable(const uint8_t* data, size_t size, size_t fileSize);
    // Copies every entry's samples out of a whole image.
    void TakeSamples(const uint8_t* data);
    // Bytes of the header and entry table (from the table, 0 when unknown).
    static size_t TableBytes(const uint8_t* data, size_t size);

    const QirSoundBankEntry* Find(const std::string& name) const;
    size_t SampleBytes() const;

    std::string m_key;  // file name without folder and extension
    bool m_streaming = false;
    void* m_file = nullptr;   // open file of a streaming bank
    bool m_external = false;  // owned by a LoadBank caller
    bool m_registered = false;
    int m_groupReferences = 0;
    std::vector<QirSoundBankEntry> m_entries;
};

// One entry to pack: interleaved 16-bit samples.
struct QirSoundBankSource {
    std::string name;
    uint32_t sampleRate = 44100;
    uint16_t channels = 1;
    std::vector<int16_t> samples;
};

// Builds a bank image. False (with a message) for an empty or duplicate name,
// bad channel count or a sample count that is not a whole number of frames.
bool QirSoundBankWrite(const std::vector<QirSoundBankSource>& sources, std::vector<uint8_t>& image,
                       std::string* error);

// Reads a RIFF/WAVE file of 16-bit PCM (mono or stereo) from memory.
bool QirSoundReadWav(const uint8_t* data, size_t size, QirSoundBankSource& out, std::string* error);
