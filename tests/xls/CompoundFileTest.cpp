/*
 * Checks that CompoundFile finds root streams, joins their sector chains and reports damaged files
 * as typed errors. CfbBuilder assembles an image in memory and remembers where it put the chains,
 * FAT, DIFAT and directory entries. A test can therefore call build() first, overwrite chosen
 * bytes at those positions, and open the result. readAll returns a stream's contents for
 * comparison, while kindOf turns a thrown Error into a value to compare.
 */
#include "ReaderTestSupport.h"

#include "xls/CompoundFile.h"
#include "xls/Error.h"

#include <gtest/gtest.h>

#include <functional>

using namespace readertest;
using xls::CompoundFile;
using xls::Error;

namespace {

// A missing stream gives an empty vector, the same as an empty stream, so comparing with a
// non-empty pattern also proves that the stream was found.
std::vector<uint8_t> readAll(const CompoundFile& cf, std::string_view name)
{
    const auto id = cf.findRootStream(name);
    if (!id)
        return {};
    const auto s = cf.readStream(*id);
    // The bytes are copied out because s may own them and ends with this function.
    return {s.bytes().begin(), s.bytes().end()};
}

// Opens the image and reads one stream, so it catches errors from the constructor as well as from
// following the chain. A stream that is not found counts as no error, and message is left
// untouched unless an Error is thrown. Exceptions of other types pass through and fail the test.
Error::Kind kindOf(const Bytes& image, std::string* message = nullptr, std::string_view stream = "Workbook")
{
    try {
        CompoundFile cf(image, "test.xls");
        if (auto id = cf.findRootStream(stream))
            cf.readStream(*id);
    } catch (const Error& e) {
        if (message)
            *message = e.what();
        return e.kind();
    }
    return Error::Kind::Write; // stands for "no error"
}

// The parameter is the sector size: 512 bytes for version 3 and 4096 for version 4.
class CompoundFileVersions : public ::testing::TestWithParam<uint32_t> {};

} // namespace

TEST_P(CompoundFileVersions, ReadsRegularAndMiniStreams)
{
    CfbBuilder b;
    b.sectorSize = GetParam();
    // Streams shorter than 4096 bytes live in the mini stream, in 64-byte sectors. 20000 bytes
    // take regular sectors, 300 bytes take five mini sectors, and 65 bytes take two with a single
    // byte in the second.
    b.add(u"Workbook", pattern(20000, 1)).add(u"\x05SummaryInformation", pattern(300, 2)).add(u"Small", pattern(65, 3));
    const Bytes image = b.build();

    CompoundFile cf(image, "test.xls");
    EXPECT_EQ(cf.sectorSize(), GetParam());
    EXPECT_EQ(readAll(cf, "Workbook"), pattern(20000, 1));
    EXPECT_EQ(readAll(cf, "\x05SummaryInformation"), pattern(300, 2));
    EXPECT_EQ(readAll(cf, "Small"), pattern(65, 3));
    // A contiguous chain is handed out without a copy.
    EXPECT_FALSE(cf.readStream(*cf.findRootStream("Workbook")).isCopy());
}

TEST_P(CompoundFileVersions, GathersFragmentedChains)
{
    CfbBuilder b;
    b.sectorSize = GetParam();
    // Sectors of the two streams alternate, so neither chain is contiguous and readStream has to
    // gather the pieces.
    b.interleave = true;
    // The 17 extra bytes end the stream just inside its last sector, so the result must be cut to
    // the stream's size and not to whole sectors. Both streams are long enough to stay out of the
    // mini stream.
    b.add(u"Workbook", pattern(3 * 4096 + 17, 4)).add(u"Other", pattern(2 * 4096, 5));
    const Bytes image = b.build();
    CompoundFile cf(image, "test.xls");
    const auto s = cf.readStream(*cf.findRootStream("Workbook"));
    EXPECT_TRUE(s.isCopy());
    EXPECT_EQ(Bytes(s.bytes().begin(), s.bytes().end()), pattern(3 * 4096 + 17, 4));
    EXPECT_EQ(readAll(cf, "Other"), pattern(2 * 4096, 5));
}

TEST_P(CompoundFileVersions, ReadsFatSectorsListedInDifat)
{
    CfbBuilder b;
    b.sectorSize = GetParam();
    b.minFatSectors = 112; // three more than the header holds
    b.add(u"Workbook", pattern(9000, 6));
    Bytes image = b.build();
    // The loop below calls back() on this list, which must not be empty.
    ASSERT_FALSE(b.difatSectors.empty());
    EXPECT_EQ(readAll(CompoundFile(image, "t"), "Workbook"), pattern(9000, 6));

    // Writers end the DIFAT chain with FREESECT, ENDOFCHAIN or even DIFSECT; the FAT count decides.
    for (uint32_t end : {kFree, kDifSect}) {
        // The last four bytes of a DIFAT sector link to the next one. The image is patched in
        // place, so the second pass overwrites the first one's value.
        put32(image, b.sectorOffset(b.difatSectors.back()) + GetParam() - 4, end);
        EXPECT_EQ(readAll(CompoundFile(image, "t"), "Workbook"), pattern(9000, 6));
    }
}

INSTANTIATE_TEST_SUITE_P(V3AndV4, CompoundFileVersions, ::testing::Values(512u, 4096u));

TEST(CompoundFile, FindsRootStreamsIgnoringCaseButNotInsideStorages)
{
    CfbBuilder b;
    // The final 0 puts Workbook inside the storage added first; BOOK has no such argument and goes
    // to the root.
    b.addStorage(u"MBD0001").add(u"Workbook", pattern(100, 1), 0).add(u"BOOK", pattern(100, 2));
    const Bytes image = b.build();
    CompoundFile cf(image, "t");
    EXPECT_FALSE(cf.findRootStream("Workbook")); // only an embedded object's
    // The stored name is BOOK, so both Book here and book below match only when case is ignored.
    ASSERT_TRUE(cf.findRootStream("Book"));
    EXPECT_EQ(readAll(cf, "book"), pattern(100, 2));
}

TEST(CompoundFile, ShortLastSectorReadsAsZeros)
{
    CfbBuilder b;
    b.add(u"Workbook", pattern(5000, 1));
    Bytes image = b.build();
    // The FAT sector is the last one; its unused tail may be missing from the file.
    ASSERT_EQ(b.sectorOffset(b.fatSectors.back()) + 512, image.size());
    // This removes the last 50 of the sector's 128 FAT entries. The stream needs only ten sectors,
    // so the entries in use lie in the part that remains.
    image.resize(image.size() - 200);
    EXPECT_EQ(readAll(CompoundFile(image, "t"), "Workbook"), pattern(5000, 1));
}

// One way to damage a good image, with the error it must cause. apply runs after build() and finds
// its target through the builder's offsets. name becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct Damage {
    const char* name;
    std::function<void(CfbBuilder&, Bytes&)> apply;
    Error::Kind kind;
    const char* messagePart;
};

class CompoundFileDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(CompoundFileDamage, IsReportedAsTypedError)
{
    CfbBuilder b;
    // chains[0] is Workbook with twelve 512-byte sectors, and chains[1] is Small with four mini
    // sectors. The cases index into these chains, so shorter streams would put some of their
    // targets out of range.
    b.add(u"Workbook", pattern(6000, 1)).add(u"Small", pattern(200, 2));
    Bytes image = b.build();
    GetParam().apply(b, image);
    std::string message;
    const auto kind = kindOf(image, &message);
    // Damage to the mini chain leaves Workbook readable, so the first call reports no error and
    // only reading Small reveals it.
    const auto smallKind = kind == Error::Kind::Write ? kindOf(image, &message, "Small") : kind;
    EXPECT_EQ(smallKind, GetParam().kind) << message;
    // The message must name the file, quote the part that tells this damage from others, and stay
    // on one line.
    EXPECT_NE(message.find("«test.xls»"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().messagePart), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

// Kinds separate missing data from contradictory data. Ending the chain at its fifth sector leaves
// 2560 of 6000 bytes and is Truncated, while a free marker at the same place is Corrupt. In
// StreamChainCycle the sixth sector links back to the third, so a reader that does not watch for
// repeats would go round those four sectors.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompoundFileDamage,
    ::testing::Values(
        Damage{"NoSignature", [](CfbBuilder&, Bytes& i) { i[0] = 'X'; }, Error::Kind::NotCompoundFile, ".xls"},
        Damage{"HeaderCut", [](CfbBuilder&, Bytes& i) { i.resize(300); }, Error::Kind::Truncated, "обрезан"},
        Damage{"ByteOrder", [](CfbBuilder&, Bytes& i) { put16(i, 0x1C, 0xFEFF); }, Error::Kind::Corrupt, "порядок"},
        Damage{"ShiftDoesNotMatchVersion", [](CfbBuilder&, Bytes& i) { put16(i, 0x1E, 12); }, Error::Kind::Corrupt,
               "версия"},
        Damage{"StreamChainCycle",
               [](CfbBuilder& b, Bytes& i) { put32(i, b.fatEntryOffset(b.chains[0][5]), b.chains[0][2]); },
               Error::Kind::Corrupt, "цикл"},
        Damage{"StreamChainSelfLoop",
               [](CfbBuilder& b, Bytes& i) { put32(i, b.fatEntryOffset(b.chains[0][0]), b.chains[0][0]); },
               Error::Kind::Corrupt, "цикл"},
        Damage{"StreamChainBadIndex",
               [](CfbBuilder& b, Bytes& i) { put32(i, b.fatEntryOffset(b.chains[0][3]), 0x00ABCDEF); },
               Error::Kind::Corrupt, "неверный номер сектора"},
        Damage{"StreamChainEndsEarly",
               [](CfbBuilder& b, Bytes& i) { put32(i, b.fatEntryOffset(b.chains[0][4]), kEnd); },
               Error::Kind::Truncated, "короче"},
        Damage{"StreamChainFreeLink",
               [](CfbBuilder& b, Bytes& i) { put32(i, b.fatEntryOffset(b.chains[0][4]), kFree); },
               Error::Kind::Corrupt, "оборвана"},
        Damage{"StreamSizeBeyondFile",
               [](CfbBuilder& b, Bytes& i) { put32(i, b.dirEntryOffset(1) + 0x78, 0x7FFFFFFF); },
               Error::Kind::Truncated, "длиннее файла"},
        Damage{"FileCutInsideStream",
               [](CfbBuilder& b, Bytes& i) {
                   // Move the FAT, MiniFAT and directory before the stream's data by rebuilding is not needed:
                   // dropping the sectors after the stream's third one leaves links into nothing.
                   i.resize(b.sectorOffset(b.chains[0][2]) + 512);
               },
               Error::Kind::Truncated, "за концом файла"},
        Damage{"DirectoryChildOutOfRange", [](CfbBuilder& b, Bytes& i) { put32(i, b.dirEntryOffset(0) + 0x4C, 999); },
               Error::Kind::Corrupt, "ссылка в каталоге"},
        Damage{"DirectorySiblingCycle", [](CfbBuilder& b, Bytes& i) { put32(i, b.dirEntryOffset(2) + 0x48, 1); },
               Error::Kind::Corrupt, "цикл в каталоге"},
        Damage{"DirectoryChainCycle",
               [](CfbBuilder& b, Bytes& i) { put32(i, b.fatEntryOffset(b.dirSectors[0]), b.dirSectors[0]); },
               Error::Kind::Corrupt, "цикл"},
        Damage{"MiniChainCycle",
               [](CfbBuilder& b, Bytes& i) { put32(i, b.miniFatEntryOffset(b.chains[1][2]), b.chains[1][0]); },
               Error::Kind::Corrupt, "цикл"},
        Damage{"MiniChainBadIndex",
               [](CfbBuilder& b, Bytes& i) { put32(i, b.miniFatEntryOffset(b.chains[1][1]), 5000); },
               Error::Kind::Corrupt, "сектор"},
        Damage{"FatCountLargerThanFile", [](CfbBuilder&, Bytes& i) { put32(i, 0x2C, 100000); }, Error::Kind::Corrupt,
               "таблицы размещения"},
        Damage{"FatSectorBeyondFile", [](CfbBuilder&, Bytes& i) { put32(i, 0x4C, 0x00100000); },
               Error::Kind::Corrupt, "таблица размещения"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CompoundFile, DifatCycleIsAnError)
{
    CfbBuilder b;
    // The header lists 109 FAT sectors and a 512-byte DIFAT sector 127 more, so the remaining 191
    // need two.
    b.minFatSectors = 300; // needs two DIFAT sectors
    b.add(u"Workbook", pattern(5000, 1));
    Bytes image = b.build();
    ASSERT_GE(b.difatSectors.size(), 2u);
    // Offset 508 is the link at the end of the second DIFAT sector; it now leads back to the
    // first.
    put32(image, b.sectorOffset(b.difatSectors[1]) + 508, b.difatSectors[0]);
    // Enough FAT sectors are listed before the loop closes only if the count says so: ask for more.
    put32(image, 0x2C, 109 + 2 * 127 + 10);
    std::string message;
    EXPECT_EQ(kindOf(image, &message), Error::Kind::Corrupt) << message;
}
