#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

#include "NuvZipWriter.h"

namespace {

uint32_t Le(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + size_t(i)]);
    return value;
}

std::string RawInflate(const std::string& body, size_t size) {
    std::string out(size, '\0');
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return result == Z_STREAM_END ? out.substr(0, z.total_out) : "<damaged>";
}

}  // namespace

// A one-member archive read back by its fixed offsets: the method asked for
// (deflated only when it helps, for kSmaller), the CRC and sizes of the real
// bytes, a body that gives the bytes back, and a directory that points at it.
TEST(NuvZipWriter, WritesEachMemberAsAskedAndReadableBack) {
    std::mt19937 random(3);
    std::string noise(200, '\0');
    for (char& c : noise) c = char(random());
    const std::string text(5000, 'a');
    struct Case {
        NuvZipWriter::Packing packing;
        std::string data;
        uint16_t method;
    } cases[] = {
        {NuvZipWriter::kStored, text, 0},  {NuvZipWriter::kDeflated, text, 8},
        {NuvZipWriter::kSmaller, text, 8}, {NuvZipWriter::kSmaller, noise, 0},
        {NuvZipWriter::kSmaller, "", 0},   {NuvZipWriter::kDeflated, "", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("packing " + std::to_string(int(c.packing)) + ", " + std::to_string(c.data.size()) +
                     " bytes");
        NuvZipWriter zip;
        ASSERT_TRUE(zip.Add("dir/member.bin", c.data, c.packing));
        const std::string archive = zip.Finish();
        ASSERT_EQ(Le(archive, 0, 4), 0x04034B50u);
        EXPECT_EQ(Le(archive, 8, 2), c.method);
        EXPECT_EQ(Le(archive, 14, 4),
                  uint32_t(crc32(0, reinterpret_cast<const Bytef*>(c.data.data()), uInt(c.data.size()))));
        const uint32_t packed = Le(archive, 18, 4);
        EXPECT_EQ(Le(archive, 22, 4), c.data.size());
        ASSERT_EQ(Le(archive, 26, 2), 14u);
        EXPECT_EQ(archive.substr(30, 14), "dir/member.bin");
        const std::string body = archive.substr(44, packed);
        EXPECT_EQ(c.method == 8 ? RawInflate(body, c.data.size()) : body, c.data);
        // The end record: one member, its directory right after the body.
        const size_t end = archive.size() - 22;
        ASSERT_EQ(Le(archive, end, 4), 0x06054B50u);
        EXPECT_EQ(Le(archive, end + 10, 2), 1u);
        EXPECT_EQ(Le(archive, end + 16, 4), 44 + packed);
        EXPECT_EQ(Le(archive, 44 + packed, 4), 0x02014B50u);
    }
}

// Counts, sizes and offsets of all ones are what readers take for ZIP64
// markers: the 65,535th member and a member stating 0xFFFFFFFF bytes are
// refused, and the writer says it failed rather than write the marker.
TEST(NuvZipWriter, RefusesTheCountsAndSizesReadersTakeForMarkers) {
    NuvZipWriter zip;
    for (int i = 0; i < 0xFFFE; ++i) ASSERT_TRUE(zip.Add(std::to_string(i), "", NuvZipWriter::kStored)) << i;
    EXPECT_FALSE(zip.Failed());
    EXPECT_FALSE(zip.Add("one more", "", NuvZipWriter::kStored));
    EXPECT_TRUE(zip.Failed());
    const std::string archive = zip.Finish();
    EXPECT_EQ(Le(archive, archive.size() - 22 + 10, 2), 0xFFFEu);

    NuvZipWriter sizes;
    EXPECT_TRUE(sizes.AddPacked("last", NuvZipWriter::kMethodStored, "x", 0, 0xFFFFFFFEu));
    EXPECT_FALSE(sizes.Failed());
    EXPECT_FALSE(sizes.AddPacked("marker", NuvZipWriter::kMethodStored, "x", 0, 0xFFFFFFFFu));
    EXPECT_TRUE(sizes.Failed());
}
