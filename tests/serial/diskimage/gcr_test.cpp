// The GCR codec: groups, the 360-byte sector with its error variants, and
// the header and SYNC searches over a track that wraps.

#include "drive/gcr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/serial/diskimage/imagetest.h"

namespace {

using imagetest::Bytes;

// Four bytes are eight nibbles, and each nibble becomes a five-bit code, so a group grows from 32
// to 40 bits, which is five bytes.
struct GroupCase {
    uint8_t in[4];
    uint8_t out[5];
};

TEST(GcrCodec, GroupsEncodeToTheKnownCodes)
{
    // In the first row the nibbles 0, 8, 0 turn into 01010, 01001, 01010. Packed from the high bit
    // down they start 01010010 0101010, which gives 0x52 and then 0x54. Codes straddle byte
    // borders, so changing one nibble can alter two output bytes.
    const GroupCase cases[] = {
        {{0x08, 0x00, 0x00, 0x00}, {0x52, 0x54, 0xa5, 0x29, 0x4a}},
        {{0x00, 0x00, 0x00, 0x00}, {0x52, 0x94, 0xa5, 0x29, 0x4a}},
        {{0x0f, 0x0f, 0x00, 0x00}, {0x55, 0x55, 0x55, 0x29, 0x4a}},
    };
    for (const auto &c : cases) {
        uint8_t out[5];
        gcr_convert_4bytes_to_gcr(c.in, out);
        EXPECT_EQ(0, memcmp(out, c.out, 5)) << std::hex << int(c.in[0]) << " " << int(c.in[1]);
        uint8_t back[4];
        gcr_convert_gcr_to_4bytes(out, back);
        EXPECT_EQ(0, memcmp(back, c.in, 4));
    }
}

TEST(GcrCodec, EveryGroupRoundTripsAndCodesAreValid)
{
    // 4096 groups from a fixed seed, so a failing group number can be reproduced.
    Bytes data = imagetest::random_bytes(4 * 4096, 7);
    for (size_t i = 0; i < data.size(); i += 4) {
        uint8_t gcr[5], back[4];
        gcr_convert_4bytes_to_gcr(&data[i], gcr);
        gcr_convert_gcr_to_4bytes(gcr, back);
        ASSERT_EQ(0, memcmp(back, &data[i], 4)) << "group " << i / 4;
    }
    // every code is one of the table, and the tables invert each other
    for (int n = 0; n < 16; n++) {
        // Getting each n back also proves that the sixteen codes are distinct, since two equal
        // codes could decode to only one nibble.
        EXPECT_EQ(gcr_gcr_to_nibble[gcr_nibble_to_gcr[n]], n);
    }
}

TEST(GcrCodec, CodesOutsideTheTableDecodeToZero)
{
    // all-ones: eight codes 0x1F, none of them a GCR code
    const uint8_t ones[5] = {0xff, 0xff, 0xff, 0xff, 0xff};
    uint8_t out[4];
    gcr_convert_gcr_to_4bytes(ones, out);
    // The OR is zero only when all four bytes are zero, so one check covers the group.
    EXPECT_EQ(0, out[0] | out[1] | out[2] | out[3]);
    // Five bits give 32 values and the table uses 16 of them. The final count therefore also fails
    // if the table holds a duplicate or a code beyond 31.
    int invalid = 0;
    for (int code = 0; code < 32; code++) {
        bool valid = false;
        for (int n = 0; n < 16; n++) {
            valid = valid || gcr_nibble_to_gcr[n] == code;
        }
        if (!valid) {
            invalid++;
            EXPECT_EQ(gcr_gcr_to_nibble[code], 0) << code;
        }
    }
    EXPECT_EQ(invalid, 16);
}

// A raw data block of 256 bytes with ID and checksum.
Bytes raw_block(const Bytes &data, uint8_t id = GCR_DATA_BLOCK_ID, bool bad_checksum = false)
{
    // The zero fill fixes the bytes behind the checksum at 257, which the layout test compares
    // too.
    Bytes raw(GCR_RAW_SECTOR_SIZE, 0);
    raw[0] = id;
    uint8_t sum = 0;
    for (int i = 0; i < 256; i++) {
        raw[1 + i] = data[i];
        sum ^= data[i];
    }
    // The complement differs from the true sum in all eight bits, so it can't match by chance. The
    // sum covers the data only, not the ID.
    raw[257] = bad_checksum ? static_cast<uint8_t>(~sum) : sum;
    return raw;
}

// The 8 header bytes behind the first SYNC of an encoded sector.
Bytes decoded_header(const uint8_t *sector)
{
    Bytes header(8);
    // Five SYNC bytes are skipped, then two five-byte groups decode to four bytes each. The
    // offsets are fixed, so nothing here depends on the SYNC being intact.
    gcr_convert_gcr_to_4bytes(sector + 5, header.data());
    gcr_convert_gcr_to_4bytes(sector + 10, header.data() + 4);
    return header;
}

TEST(GcrCodec, SectorLayoutHasSyncsGapsAndHeader)
{
    Bytes data = imagetest::random_bytes(256, 3);
    Bytes raw = raw_block(data);
    uint8_t gcr[GCR_SECTOR_SIZE];
    gcr_convert_sector_to_gcr(raw.data(), gcr, 18, 5, 0x41, 0x42, 0);
    // The 360 bytes divide into SYNC 0-4, header 5-14, gap 15-23, SYNC 24-28, data block 29-353
    // and tail gap 354-359.
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(gcr[i], 0xff);
        EXPECT_EQ(gcr[24 + i], 0xff);
    }
    for (int i = 15; i < 24; i++) {
        EXPECT_EQ(gcr[i], 0x55);
    }
    for (int i = 354; i < 360; i++) {
        EXPECT_EQ(gcr[i], 0x55);
    }
    // The header stores sector before track and the second ID byte before the first. The checksum
    // is the XOR of those four values, here 0x14.
    EXPECT_EQ(decoded_header(gcr), (Bytes{0x08, 18 ^ 5 ^ 0x41 ^ 0x42, 5, 18, 0x42, 0x41, 0x0f, 0x0f}));
    uint8_t back[GCR_RAW_SECTOR_SIZE];
    // The decoder takes the start of the block, then the start and length of the buffer that
    // contains it.
    gcr_convert_gcr_to_sector(back, gcr + 29, gcr, GCR_SECTOR_SIZE);
    EXPECT_EQ(0, memcmp(back, raw.data(), GCR_RAW_SECTOR_SIZE));
}

TEST(GcrCodec, HeaderVariantsOfTheErrorCodes)
{
    const uint8_t id1 = 0x31, id2 = 0x32, track = 7, sector = 11;
    // The sum is 7 ^ 11 ^ 0x31 ^ 0x32 = 0x0f. Code 27 stores its complement 0xf0. Code 29 also
    // stores 0xf0, but as the matching sum of an ID whose first byte became 0xce: inverting one
    // term of an XOR inverts the result. Codes 21 and 23 leave these eight bytes as they are for
    // code 0.
    const uint8_t sum = track ^ sector ^ id1 ^ id2;
    struct Case {
        int code;
        Bytes header;
    } cases[] = {
        {0, {0x08, sum, sector, track, id2, id1, 0x0f, 0x0f}},
        {20, {0xff, sum, sector, track, id2, id1, 0x0f, 0x0f}},
        {27, {0x08, static_cast<uint8_t>(~sum), sector, track, id2, id1, 0x0f, 0x0f}},
        {29, {0x08, static_cast<uint8_t>(track ^ sector ^ static_cast<uint8_t>(~id1) ^ id2), sector, track, id2,
              static_cast<uint8_t>(~id1), 0x0f, 0x0f}},
        {21, {0x08, sum, sector, track, id2, id1, 0x0f, 0x0f}},
        {23, {0x08, sum, sector, track, id2, id1, 0x0f, 0x0f}},
    };
    Bytes raw = raw_block(imagetest::random_bytes(256, 5));
    for (const auto &c : cases) {
        uint8_t gcr[GCR_SECTOR_SIZE];
        gcr_convert_sector_to_gcr(raw.data(), gcr, track, sector, id1, id2, c.code);
        EXPECT_EQ(decoded_header(gcr), c.header) << "code " << c.code;
    }
}

// A track of the given size filled with gap bytes, with sectors placed at
// the given positions (wrapping at the end).
struct Track {
    Bytes bytes;
    // The filler 0x55 alternates its bits, so it has no run of ones that could pass for a SYNC.
    explicit Track(size_t size) : bytes(size, 0x55) {}
    void place(size_t at, const uint8_t *sector)
    {
        for (size_t i = 0; i < GCR_SECTOR_SIZE; i++) {
            // The modulo carries a sector past the end to the start of the track. The track has to
            // be at least one sector long, or the sector would overwrite itself.
            bytes[(at + i) % bytes.size()] = sector[i];
        }
    }
    uint8_t *data() { return bytes.data(); }
    unsigned int size() const { return static_cast<unsigned int>(bytes.size()); }
};

TEST(GcrCodec, RandomSectorsWithEveryErrorCodeAreFoundAndDecoded)
{
    const int codes[] = {0, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    // The seed runs on through all codes, so each sector gets its own data and a read that lands
    // on the wrong sector shows up.
    uint32_t seed = 100;
    for (int code : codes) {
        Track track(7692);
        std::vector<Bytes> datas;
        // 21 sectors, the block of the code at a varying place
        for (unsigned int s = 0; s < 21; s++) {
            Bytes data = imagetest::random_bytes(256, seed++);
            int sector_code = s == 9 ? code : 0;
            // For codes 22 and 23 the raw block itself is changed, by its ID or its checksum, and
            // the code is still passed to the encoder.
            Bytes raw = raw_block(data, sector_code == 22 ? 0xff : GCR_DATA_BLOCK_ID, sector_code == 23);
            uint8_t gcr[GCR_SECTOR_SIZE];
            gcr_convert_sector_to_gcr(raw.data(), gcr, 3, s, 0x30, 0x31, sector_code);
            // The last sector ends at 100 + 21 * 360 = 7660, within the 7692 bytes, so nothing
            // wraps in this test.
            track.place(100 + 360 * s, gcr);
            datas.push_back(data);
        }
        for (unsigned int s = 0; s < 21; s++) {
            uint8_t out[256];
            int result = gcr_read_sector(track.data(), track.size(), out, 3, s);
            // Only a changed header ID or data block ID makes the read fail. A wrong data or
            // header checksum, or a changed disk ID, must still return 0 with the right data.
            bool unreadable = s == 9 && (code == 20 || code == 22);
            if (unreadable) {
                EXPECT_EQ(result, -1) << "code " << code;
                continue;
            }
            ASSERT_EQ(result, 0) << "code " << code << " sector " << s;
            EXPECT_EQ(0, memcmp(out, datas[s].data(), 256)) << "code " << code << " sector " << s;
        }
    }
}

TEST(GcrCodec, SectorAcrossTheEndOfTheTrackReadsAndWrites)
{
    Bytes data = imagetest::random_bytes(256, 11);
    Bytes raw = raw_block(data);
    uint8_t gcr[GCR_SECTOR_SIZE];
    gcr_convert_sector_to_gcr(raw.data(), gcr, 1, 0, 0x41, 0x41, 0);
    // cuts at: inside the data block, inside the second SYNC, inside the header
    for (size_t cut : {200u, 27u, 8u, 2u}) {
        // The cut is the number of sector bytes that fit before the end of the track. With 2, the
        // first SYNC itself is split, two bytes at the end and three at the start.
        Track track(6250);
        track.place(track.size() - cut, gcr);
        uint8_t out[256];
        ASSERT_EQ(gcr_read_sector(track.data(), track.size(), out, 1, 0), 0) << "cut " << cut;
        EXPECT_EQ(0, memcmp(out, data.data(), 256));

        Bytes replacement = imagetest::random_bytes(256, 12);
        Bytes before = track.bytes;
        ASSERT_EQ(gcr_write_sector(track.data(), track.size(), replacement.data(), 1, 0), 0);
        ASSERT_EQ(gcr_read_sector(track.data(), track.size(), out, 1, 0), 0);
        EXPECT_EQ(0, memcmp(out, replacement.data(), 256));
        // only the 325 bytes of the data block changed; SYNCs, header and gaps stay
        size_t data_start = (track.size() - cut + 29) % track.size();
        for (size_t i = 0; i < track.size(); i++) {
            // Distance from the data block start, counted around the ring; adding the size first
            // keeps the unsigned subtraction from going below zero. With cut 200 the block starts
            // at 6079, so byte 0 has distance 171 and belongs to the block.
            size_t rel = (i + track.size() - data_start) % track.size();
            if (rel >= GCR_DATA_BLOCK_SIZE) {
                ASSERT_EQ(track.bytes[i], before[i]) << "cut " << cut << " byte " << i;
            }
        }
    }
}

TEST(GcrCodec, HeaderSearchOnTracksWithoutHeaders)
{
    // Here a SYNC never ends, while in the 0x55 track none begins. Both must end the search with
    // null instead of looping.
    Bytes all_ff(7000, 0xff);
    EXPECT_EQ(gcr_find_sector_header(1, 0, all_ff.data(), 7000), nullptr);
    Bytes no_ff(7000, 0x55);
    EXPECT_EQ(gcr_find_sector_header(1, 0, no_ff.data(), 7000), nullptr);
    uint8_t out[256];
    EXPECT_EQ(gcr_read_sector(all_ff.data(), 7000, out, 1, 0), -1);
    EXPECT_EQ(gcr_write_sector(no_ff.data(), 7000, out, 1, 0), -1);
    // A length of zero must give null even though the pointer is valid.
    EXPECT_EQ(gcr_find_sector_header(1, 0, no_ff.data(), 0), nullptr);
}

TEST(GcrCodec, HeaderSearchMatchesTrackAndSectorOnly)
{
    Bytes raw = raw_block(Bytes(256, 0));
    uint8_t gcr[GCR_SECTOR_SIZE];
    // checksum and ID play no part in the match
    gcr_convert_sector_to_gcr(raw.data(), gcr, 5, 3, 0x11, 0x22, 27);
    Track track(6666);
    track.place(1000, gcr);
    // The first group holds the header ID, checksum, sector and track, which is all the match
    // needs. The result therefore points past five SYNC bytes and five header bytes.
    uint8_t *found = gcr_find_sector_header(5, 3, track.data(), track.size());
    ASSERT_NE(found, nullptr);
    // just behind the first five GCR bytes of the header
    EXPECT_EQ(found, track.data() + 1000 + 10);
    EXPECT_EQ(gcr_find_sector_header(5, 4, track.data(), track.size()), nullptr);
    EXPECT_EQ(gcr_find_sector_header(6, 3, track.data(), track.size()), nullptr);
}

TEST(GcrCodec, SyncSearchGivesUpAfter500Bytes)
{
    Bytes bytes(2000, 0x55);
    bytes[600] = 0xff;
    bytes[601] = 0xff;
    // From the start the SYNC is 600 bytes away, beyond the limit; from 200 it is 400 away and
    // found. The result points to the first byte behind the SYNC, 602.
    EXPECT_EQ(gcr_find_sync(bytes.data(), bytes.data(), 2000), nullptr);
    EXPECT_EQ(gcr_find_sync(bytes.data() + 200, bytes.data(), 2000), bytes.data() + 602);
    // a SYNC at the end of the track continues at its start
    Bytes ring(1000, 0x55);
    ring[998] = ring[999] = ring[0] = 0xff;
    EXPECT_EQ(gcr_find_sync(ring.data() + 900, ring.data(), 1000), ring.data() + 1);
}

TEST(GcrImage, CreatedZeroed)
{
    GcrImage *image = gcr_create_image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->track_size[0], 0u);
    // The last byte of the last track slot shows that the buffer reaches that far and is cleared
    // there.
    EXPECT_EQ(image->data[GCR_NUM_TRACKS * GCR_MAX_TRACK_SIZE - 1], 0);
    EXPECT_EQ(gcr_track_sizes[0], 6250u);
    EXPECT_EQ(gcr_track_sizes[3], 7692u);
    gcr_destroy_image(image);
}

} // namespace
