/*
 * Checks that the picture and the animation inside MDF, ANF, XPE and XAN files are found, and that
 * damaged files are refused. Files are put together in memory by helpers, read through a CMemFile,
 * and the result is compared byte for byte with what was put in. XPE and XAN start with a
 * scrambled 48-byte head, which can be written and read only while a CodecGates object is alive.
 * The fixture holds one for each test; the test without the fixture shows what happens when there
 * is none.
 */
#include "datamodel/EditorFiles.h"

#include "compat/mfc/CMemFile.h"
#include "sdk/tests/support/EditorFileBytes.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using verdigo::test::Bytes;
namespace vt = verdigo::test;

// Real signatures followed by filler: the readers hand the blocks on as bytes, so no decodable
// image is needed. The sizes, 16 here and 17 for kGif, return in the checks below.
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4, 5, 6, 7, 8};
const Bytes kGif = {'G', 'I', 'F', '8', '9', 'a', 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, ';'};

// A packed 2x2 bitmap of 8 bits with a two-colour table.
Bytes packedDib()
{
    Bytes dib;
    vt::putU32(dib, 40);
    vt::putU32(dib, 2);
    vt::putU32(dib, 2);
    // One plane and 8 bits per pixel, as two 16-bit values with the low byte first.
    dib.insert(dib.end(), {1, 0, 8, 0});
    vt::putU32(dib, 0);
    vt::putU32(dib, 8);
    vt::putU32(dib, 0);
    vt::putU32(dib, 0);
    vt::putU32(dib, 2);
    vt::putU32(dib, 0);
    dib.insert(dib.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    // Two rows of two pixels, each padded to 4 bytes, which gives the image size of 8 in the
    // header. In all 40 + 8 + 8 = 56 bytes.
    dib.insert(dib.end(), {0, 1, 0, 0, 1, 0, 0, 0});
    return dib;
}

bool readPicture(const Bytes& bytes, std::int32_t format, EditorPicture& out)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    return ReadEditorPicture(file, format, out);
}

class EditorFiles : public testing::Test
{
protected:
    // A fatal failure in SetUp skips the test body, so no test runs with the codec unavailable and
    // reports misleading refusals.
    void SetUp() override { ASSERT_TRUE(m_gates.valid()); }
    vt::CodecGates m_gates;
};

TEST_F(EditorFiles, HandMadeFilesGiveTheirPicture)
{
    struct Case
    {
        const char* name;
        Bytes file;
        std::int32_t format;
    };
    const Case cases[] = {
        {"mdf 8", vt::mdfFile(0x00080000, kPng), CXIMAGE_FORMAT_MDF},
        {"mdf 8 with 16-bit tool text", vt::mdfFile(0x00080000, kPng, true), CXIMAGE_FORMAT_MDF},
        {"anf", vt::anfFile(kPng, kGif), CXIMAGE_FORMAT_ANF},
        {"xpe", vt::xpeFile(kPng), CXIMAGE_FORMAT_XPE},
        {"xpe of the older version", vt::xpeFile(kPng, 0x10020000), CXIMAGE_FORMAT_XPE},
        {"xan", vt::xanFile(kPng, kGif), CXIMAGE_FORMAT_XAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops if the helper could not build the file, which would otherwise look like a reader's
        // failure.
        ASSERT_FALSE(c.file.empty());
        EditorPicture picture;
        ASSERT_TRUE(readPicture(c.file, c.format, picture));
        EXPECT_EQ(picture.format, CXIMAGE_FORMAT_PNG);
        // The animation files hold kGif as well, but the picture is just the first block.
        EXPECT_EQ(picture.bytes, kPng);
    }
}

TEST_F(EditorFiles, Version7MdfGivesABmpFileOfItsPackedBitmap)
{
    const Bytes dib = packedDib();
    EditorPicture picture;
    ASSERT_TRUE(readPicture(vt::mdfFile(0x00070000, dib), CXIMAGE_FORMAT_MDF, picture));
    EXPECT_EQ(picture.format, CXIMAGE_FORMAT_BMP);
    Bytes expected = {'B', 'M'};
    vt::putU32(expected, static_cast<std::uint32_t>(dib.size() + 14));
    vt::putU32(expected, 0);
    // A BMP file puts 14 bytes before the packed bitmap, so the file size is 56 + 14 = 70. The
    // pixels start after the file header, the 40-byte info header and the 8-byte colour table, at
    // 62.
    vt::putU32(expected, 14 + 40 + 8);
    expected.insert(expected.end(), dib.begin(), dib.end());
    EXPECT_EQ(picture.bytes, expected);
}

TEST_F(EditorFiles, DamagedFilesAreRefused)
{
    Bytes hugeLength = vt::mdfFile(0x00080000, kPng);
    // The block length follows 4 bytes of version, 1 byte before the tool text and the 18 bytes of
    // that text, so it starts at index 23. The two writes turn 16 into 0xFF0000FF, which is
    // negative as a signed number and far too large as an unsigned one.
    hugeLength[4 + 1 + 18] = 0xFF; // the block length's low byte ...
    hugeLength[4 + 1 + 18 + 3] = 0xFF; // ... and its high byte
    // 0x7FFFFFF0 is still positive as a signed number, so a test for negative sizes does not catch
    // it, and adding the 48 head bytes would pass the 32-bit signed limit. The size has to be
    // compared with what the file still holds.
    Bytes hugeHeadSize
        = vt::scramble(vt::plainHead("XPE", 0x10021000, "QEV-Tintwork (xPE)", 0x7FFFFFF0), vt::kXpeTestKey);
    hugeHeadSize.insert(hugeHeadSize.end(), kPng.begin(), kPng.end());
    Bytes wrongTool = vt::mdfFile(0x00080000, kPng);
    wrongTool[5] = 'Q';
    struct Case
    {
        const char* name;
        Bytes file;
        std::int32_t format;
    };
    const Case cases[] = {
        {"mdf of version 9", vt::mdfFile(0x00090000, kPng), CXIMAGE_FORMAT_MDF},
        {"mdf with zero length", vt::mdfFile(0x00080000, Bytes{}), CXIMAGE_FORMAT_MDF},
        {"mdf with a length past the end", hugeLength, CXIMAGE_FORMAT_MDF},
        {"mdf with another tool", wrongTool, CXIMAGE_FORMAT_MDF},
        {"mdf 7 whose bitmap header is longer than the bitmap", vt::mdfFile(0x00070000, Bytes(60, 0xFF)),
            CXIMAGE_FORMAT_MDF},
        {"anf read as mdf", vt::anfFile(kPng, kGif), CXIMAGE_FORMAT_MDF},
        {"anf without preview", vt::anfFile(Bytes{}, kGif), CXIMAGE_FORMAT_ANF},
        {"xpe read as xan", vt::xpeFile(kPng), CXIMAGE_FORMAT_XAN},
        {"xan read as xpe", vt::xanFile(kPng, kGif), CXIMAGE_FORMAT_XPE},
        {"xpe of version 0x10030000", vt::xpeFile(kPng, 0x10030000), CXIMAGE_FORMAT_XPE},
        {"xpe with a size past the end", hugeHeadSize, CXIMAGE_FORMAT_XPE},
        {"xpe without data", vt::xpeFile(Bytes{}), CXIMAGE_FORMAT_XPE},
        {"plain png named xpe", kPng, CXIMAGE_FORMAT_XPE},
        {"png with a format code that is no editor's", vt::mdfFile(0x00080000, kPng), CXIMAGE_FORMAT_PNG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorPicture picture;
        // Starts non-empty, so the check below proves that a failed read clears the old bytes.
        picture.bytes = {1};
        EXPECT_FALSE(readPicture(c.file, c.format, picture));
        EXPECT_TRUE(picture.bytes.empty());
    }
}

TEST_F(EditorFiles, EveryTruncationIsRefused)
{
    struct Case
    {
        const char* name;
        Bytes file;
        std::int32_t format;
    };
    const Case cases[] = {
        {"mdf", vt::mdfFile(0x00080000, kPng), CXIMAGE_FORMAT_MDF},
        {"mdf 7", vt::mdfFile(0x00070000, packedDib()), CXIMAGE_FORMAT_MDF},
        {"anf", vt::anfFile(kPng, kGif), CXIMAGE_FORMAT_ANF},
        {"xpe", vt::xpeFile(kPng), CXIMAGE_FORMAT_XPE},
        {"xan", vt::xanFile(kPng, kGif), CXIMAGE_FORMAT_XAN},
    };
    for (const Case& c : cases) {
        // The picture ends before the animation block, so those cuts of ANF and
        // XAN still read; the animation reader must refuse them.
        const std::size_t pictureEnd = c.format == CXIMAGE_FORMAT_ANF || c.format == CXIMAGE_FORMAT_XAN
            ? c.file.size() - kGif.size() - 4
            : c.file.size();
        // The loop stops before the full size, since the uncut file is valid. Cut 0 covers the
        // empty file.
        for (std::size_t cut = 0; cut < c.file.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            const Bytes part(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(cut));
            EditorPicture picture;
            if (cut < pictureEnd) {
                EXPECT_FALSE(readPicture(part, c.format, picture));
            }
            if (c.format == CXIMAGE_FORMAT_ANF || c.format == CXIMAGE_FORMAT_XAN) {
                CMemFile file(part.data(), static_cast<UINT>(part.size()));
                Bytes gif;
                EXPECT_FALSE(ReadEditorAnimation(file, gif));
            }
        }
    }
}

TEST_F(EditorFiles, SavedHeadReadsBack)
{
    for (bool xan : {false, true}) {
        SCOPED_TRACE(xan ? "xan" : "xpe");
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ASSERT_TRUE(xan ? SaveHeadFormatXAN(ar, 16) : SaveHeadFormatXPE(ar, 16));
            ar.Write(kPng.data(), static_cast<UINT>(kPng.size()));
            // The archive buffers its output, so it has to be closed before the file's length and
            // bytes are looked at.
            ASSERT_TRUE(ar.Close());
        }
        // The 48-byte head and the 16 bytes of kPng, the same 16 that was passed as the data size.
        ASSERT_EQ(file.GetLength(), 48u + 16u);
        // The stored head is the hand-made one but for the random word.
        const Bytes stored(file.Bytes().begin(), file.Bytes().begin() + 48);
        const auto decode = reinterpret_cast<DecodeValueProc>(GetDecodeValue());
        Bytes plain(48);
        ASSERT_TRUE(decode(
            xan ? vt::kXanTestKey : vt::kXpeTestKey, reinterpret_cast<const char*>(stored.data()), 48, plain.data()));
        const Bytes expected = xan ? vt::plainHead("XAN", 0x10021000, "QEV-Motionsmith (xAN)", 16)
                                   : vt::plainHead("XPE", 0x10021000, "QEV-Tintwork (xPE)", 16);
        // Bytes 44 to 47 hold the random word, which differs from the hand-made head, so the
        // comparison ends before them.
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 44, expected.begin()));

        file.SeekToBegin();
        CArchive in(&file, CArchive::load);
        // A matching head returns the data size stored in it; -1 means refused, as the next checks
        // show.
        EXPECT_EQ(xan ? CheckFormatXAN(in, nullptr, 0) : CheckFormatXPE(in, nullptr, 0), 16);
        // The other format's check refuses it, also with bytes read before.
        file.SeekToBegin();
        CArchive other(&file, CArchive::load);
        EXPECT_EQ(xan ? CheckFormatXPE(other, stored.data(), 4) : CheckFormatXAN(other, stored.data(), 4), -1);
        CArchive tooMany(&file, CArchive::load);
        // The bytes passed in count as part of the head already read, and 49 is more than its 48.
        EXPECT_EQ(CheckFormatXPE(tooMany, stored.data(), 49), -1);
    }
}

TEST(EditorFilesWithoutCodec, HeadsAreNeitherWrittenNorRead)
{
    Bytes xpe;
    {
        // Building the scrambled file needs the codec too. The inner block ends the gates' life,
        // so what follows runs without it.
        vt::CodecGates gates;
        xpe = vt::xpeFile(kPng);
    }
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        EXPECT_FALSE(SaveHeadFormatXPE(ar, 16));
        ar.Close();
    }
    // The refusal must come before anything reaches the archive, or a half-written head would
    // remain.
    EXPECT_EQ(file.GetLength(), 0u);
    EditorPicture picture;
    EXPECT_FALSE(readPicture(xpe, CXIMAGE_FORMAT_XPE, picture));
}

TEST_F(EditorFiles, AnimationIsWrittenOutAsItIs)
{
    const std::filesystem::path folder = std::getenv("VERDIGO_ROOT");
    const auto write = [&](const char* name, const Bytes& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before its path is returned.
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return CxString((folder / name).u16string().c_str());
    };
    const auto read = [&](const char* name) {
        std::ifstream in(folder / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    const CxString anf = write("a.anf", vt::anfFile(kPng, kGif));
    const CxString xan = write("a.xan", vt::xanFile(kPng, kGif));
    const CxString noGif = write("empty.anf", vt::anfFile(kPng, Bytes{}));
    Bytes cutFile = vt::anfFile(kPng, kGif);
    // Leaves 14 of the animation's 17 bytes while the stored length still says 17.
    cutFile.resize(cutFile.size() - 3);
    const CxString cut = write("cut.anf", cutFile);
    const CxString target((folder / "out.gif").u16string().c_str());

    EXPECT_TRUE(GIFFileFmAniDataFile(anf, target));
    EXPECT_EQ(read("out.gif"), kGif);
    // Removed so that the next check cannot pass on the output of the previous call; the checks
    // for a missing file further down need this as well.
    std::filesystem::remove(folder / "out.gif");
    EXPECT_TRUE(GIFFileFmAniDataFile(xan, target));
    EXPECT_EQ(read("out.gif"), kGif);
    std::filesystem::remove(folder / "out.gif");

    // No animation: accepted, nothing written.
    EXPECT_TRUE(GIFFileFmAniDataFile(noGif, target));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.gif"));
    // A cut animation and an unwritable target are failures.
    EXPECT_FALSE(GIFFileFmAniDataFile(cut, target));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.gif"));
    // The parent folder does not exist, so the target cannot be created although the source is
    // valid.
    EXPECT_FALSE(GIFFileFmAniDataFile(anf, CxString((folder / "no-folder" / "out.gif").u16string().c_str())));
    EXPECT_FALSE(GIFFileFmAniDataFile(CxString((folder / "missing.anf").u16string().c_str()), target));
}

} // namespace
