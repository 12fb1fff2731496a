// The simulated world's EDS reader: INI text rules, value texts with $NODEID, objects and
// sub-objects of every real file in the test data, CompactSubObj, and node dictionaries.
#include "sim/canopen/eds.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace fieldbus::sim::canopen::eds {
namespace {

const std::string kDataDir = FIELDBUS_EDS_DIR;

TEST(EdsInteger, ReadsEveryNodeIdFormAndNumberBase) {
    // Covers decimal, hex and octal texts and the node id on either side of the plus sign. Sums
    // keep their high bits: $NODEID+0x80000300 for node 2 gives 0x80000302. A negative number
    // comes back as its 64-bit two's complement.
    struct Case {
        const char* text;
        uint8_t node;
        uint64_t value;
    };
    const Case cases[] = {
        {"0x180", 5, 0x180},
        {"384", 5, 384},
        {"010", 0, 8},  // a leading 0 is octal
        {"0X1A", 0, 0x1A},
        {"  42  ", 0, 42},
        {"-2", 0, static_cast<uint64_t>(-2)},
        {"$NODEID+0x180", 5, 0x185},
        {"0x180+$NODEID", 5, 0x185},
        {"$NodeID + 0x180", 5, 0x185},
        {"$nodeid+384", 5, 389},
        {"1280+$NODEID", 3, 1283},
        {"$NODEID", 7, 7},
        {"$NODEID+0x80000300", 2, 0x80000302},
        {"0xC0000180+$NODEID", 4, 0xC0000184},
        {"$NODEID+0x00000080", 9, 0x89},
    };
    for (const Case& c : cases) {
        // Adds the text to each failure message, since all cases share the same assertion lines.
        SCOPED_TRACE(c.text);
        auto v = ParseInteger(c.text, c.node);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.value);
    }
}

TEST(EdsInteger, RefusesMalformedTexts) {
    // Some texts fail for less obvious reasons: "08" starts as octal but 8 is no octal digit,
    // "$NODEID-1" subtracts where only a sum is accepted, and the last number is 2 to the power of
    // 64, one more than 64 bits can hold.
    for (const char* text : {"", "abc", "$NODEX+1", "0x", "1+", "+1", "08", "0x1G", "$NODEID+",
                             "1.5", "$NODEID-1", "0x10000000000000000"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseInteger(text, 5).has_value());
    }
}

// The data type decides the width and the text the value: 0x1234 becomes 34 12 as Unsigned16, and
// -2 becomes FE as Integer8. An empty number is encoded as zeros of full width although
// ParseInteger refuses an empty text. An octet string written with 0x is taken as one number and
// stored low byte first, and a hex text for Real32 is its bit pattern, so 0x3F800000 is 1.0.
TEST(EdsValue, EncodesEachDataType) {
    struct Case {
        uint16_t type;
        const char* text;
        Bytes bytes;
    };
    const Case cases[] = {
        {datatype::kUnsigned16, "0x1234", {0x34, 0x12}},
        {datatype::kUnsigned32, "$NODEID+0x180", {0x85, 0x01, 0, 0}},
        {datatype::kInteger8, "-2", {0xFE}},
        {datatype::kInteger16, "0xFFFF", {0xFF, 0xFF}},
        {datatype::kUnsigned24, "0x123456", {0x56, 0x34, 0x12}},
        {datatype::kInteger64,
         "0xFFFFFFFFFFFFFFF6",
         {0xF6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {datatype::kBoolean, "TRUE", {1}},
        {datatype::kUnsigned32, "", {0, 0, 0, 0}},
        {datatype::kVisibleString, "TEST DEVICE",
         Bytes{'T', 'E', 'S', 'T', ' ', 'D', 'E', 'V', 'I', 'C', 'E'}},
        {datatype::kVisibleString, "", {}},
        {datatype::kOctetString, "00 01 0A", {0x00, 0x01, 0x0A}},
        {datatype::kOctetString, "0102FF", {0x01, 0x02, 0xFF}},
        {datatype::kOctetString, "0x657669724420794D",
         Bytes{'M', 'y', ' ', 'D', 'r', 'i', 'v', 'e'}},
        {datatype::kDomain, "", {}},
        {datatype::kReal32, "1.5", {0x00, 0x00, 0xC0, 0x3F}},
        {datatype::kReal32, "0x3F800000", {0x00, 0x00, 0x80, 0x3F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = EncodeValue(c.type, c.text, 5);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.bytes);
    }
    EXPECT_FALSE(EncodeValue(datatype::kUnsigned8, "x", 5).has_value());
    // Characters after the number make the whole text invalid; the leading 1.5 is not taken on its
    // own.
    EXPECT_FALSE(EncodeValue(datatype::kReal64, "1.5x", 5).has_value());
    auto real64 = EncodeValue(datatype::kReal64, "-0.25", 5);
    ASSERT_TRUE(real64.has_value());
    // Compares bit patterns, so the encoded bytes have to be exactly the IEEE representation of
    // -0.25.
    EXPECT_EQ(LeValue(*real64), std::bit_cast<uint64_t>(-0.25));
}

TEST(EdsDocument, FollowsTheIniRulesOfRealFiles) {
    // Each line tests one rule: the byte order mark, a key before any section, spaces round key
    // and value, a second '=' inside a value, a line without '=', a section that appears twice,
    // mixed line ends and a last line without one.
    const std::string text =
        "\xEF\xBB\xBF; a comment before anything\r\n"
        "stray=before any section\r\n"
        "[FileInfo]\r\n"
        "FileName = x.eds \r\n"
        "Description=a=b\r\n"
        "not a key\r\n"
        "\r\n"
        "[1a00]\r\n"
        "ParameterName=Mapping\r\n"
        "[FILEINFO]\r\n"
        "EDSVersion=4.0\r\n"
        "[Last]\n"
        "Key=no line end";
    Document doc = Document::Parse(text);
    // Four headers make three sections, because [FILEINFO] is merged into [FileInfo].
    ASSERT_EQ(doc.Sections().size(), 3u);
    // Section and key names match regardless of case, and the blank after x.eds is cut off.
    EXPECT_EQ(doc.Value("fileinfo", "FILENAME"), "x.eds");
    // Only the first '=' separates key and value.
    EXPECT_EQ(doc.Value("FileInfo", "Description"), "a=b");
    EXPECT_EQ(doc.Value("FileInfo", "EDSVersion"), "4.0");  // a repeated header continues the first
    EXPECT_EQ(doc.Value("1A00", "ParameterName"), "Mapping");
    EXPECT_EQ(doc.Value("Last", "Key"), "no line end");
    EXPECT_FALSE(doc.Value("FileInfo", "stray").has_value());
    EXPECT_FALSE(doc.Value("Missing", "Key").has_value());
    EXPECT_EQ(doc.Warnings().size(), 3u);  // stray key, line without '=', repeated section
}

TEST(EdsDocument, MissingFileIsReported) {
    std::string error;
    EXPECT_FALSE(Document::Load(kDataDir + "/no_such_file.eds", &error).has_value());
    // The message has to name the file, so that a wrong path can be told from a broken file.
    EXPECT_NE(error.find("no_such_file.eds"), std::string::npos);
}

// Expected counts come from a separate scan of the files' section headers.
TEST(EdsDevice, ReadsEveryRealFile) {
    struct Case {
        const char* file;
        size_t objects;
        size_t subObjects;
        // How many indexes the file's own lists name, which can differ from the number of objects
        // read: the compact sample lists 7 but yields 40, so objects do not depend on being
        // listed.
        size_t listed;
        std::vector<uint16_t> listedWithoutSection;
    };
    const Case cases[] = {
        {"animatics_cog_tpdo_gap.eds", 73, 147, 73, {}},
        {"cia301_minimal.eds", 3, 7, 3, {}},
        {"e35_large.eds", 211, 995, 211, {0x6505}},
        {"faulhaber_cc_nonutf8.eds", 75, 156, 75, {}},
        {"sample_crlf_compact.eds", 40, 124, 7, {}},
        {"systec_iox1_quirks.eds", 46, 157, 46, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        auto device = LoadDevice(kDataDir + "/" + c.file, &error);
        ASSERT_TRUE(device.has_value()) << error;
        EXPECT_EQ(device->objects.size(), c.objects);
        EXPECT_EQ(device->SubObjectCount(), c.subObjects);
        EXPECT_EQ(device->listed.size(), c.listed);
        EXPECT_EQ(device->listedWithoutSection, c.listedWithoutSection);
        std::vector<std::string> warnings;
        ObjectDictionary od = BuildDictionary(*device, 5, ValueSource::Default, &warnings);
        // Each sub-object has to become one dictionary entry; one that could not be encoded would
        // show up here or as a warning.
        EXPECT_EQ(od.EntryCount(), c.subObjects);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // vector.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        ASSERT_NE(device->Find(0x1000), nullptr);
        // A plain variable without sub-sections is still stored with one sub-object, so readers
        // can treat it like the others.
        EXPECT_EQ(device->Find(0x1000)->subs.size(), 1u);
    }
}

// The same file yields different values for different nodes, so each case names its node.
// Examples: 0x1400 sub 1 gives 0x200 + 5 = 0x205 for node 5, and 0x1800 sub 1 in the same file
// gives 0x40000185, where the flag in bit 30 survives the addition.
TEST(EdsDevice, ResolvesNodeIdValuesOfRealFiles) {
    struct Case {
        const char* file;
        uint16_t index;
        uint8_t sub;
        uint8_t node;
        uint64_t value;
    };
    const Case cases[] = {
        {"e35_large.eds", 0x1014, 0, 5, 0x85},
        {"e35_large.eds", 0x1400, 1, 5, 0x205},
        {"e35_large.eds", 0x1800, 1, 5, 0x40000185},
        {"sample_crlf_compact.eds", 0x1400, 1, 16, 512 + 16},
        {"sample_crlf_compact.eds", 0x1403, 1, 16, 1280 + 16},
        {"sample_crlf_compact.eds", 0x1800, 1, 16, 384 + 16},
        {"systec_iox1_quirks.eds", 0x1401, 1, 3, 0x80000303},
        {"animatics_cog_tpdo_gap.eds", 0x1803, 1, 127, 0x480 + 127},
        {"faulhaber_cc_nonutf8.eds", 0x1200, 2, 1, 0x581},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.index));
        auto device = LoadDevice(kDataDir + "/" + c.file);
        ASSERT_TRUE(device.has_value());
        ObjectDictionary od = BuildDictionary(*device, c.node);
        EXPECT_EQ(od.Number(c.index, c.sub), c.value);
    }
}

TEST(EdsDevice, KeepsTypesAccessAndOddSectionNamesOfRealFiles) {
    auto sample = LoadDevice(kDataDir + "/sample_crlf_compact.eds");
    ASSERT_TRUE(sample.has_value());
    // Lower-case hex section names and a "Sub" written with a capital.
    const Object* map = sample->Find(0x1A00);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->Sub(1), nullptr);
    // The default stays as the text of the file; it becomes a number only when a dictionary is
    // built for a given node.
    EXPECT_EQ(map->Sub(1)->defaultValue, "1614872592");
    EXPECT_EQ(map->Sub(1)->access, AccessType::ReadWrite);  // written "RW"
    ASSERT_NE(sample->Find(0x3010), nullptr);
    EXPECT_NE(sample->Find(0x3010)->Sub(0), nullptr);
    const Object* name = sample->Find(0x1008);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->subs[0].dataType, datatype::kVisibleString);
    EXPECT_EQ(name->subs[0].access, AccessType::Const);

    auto systec = LoadDevice(kDataDir + "/systec_iox1_quirks.eds");
    ASSERT_TRUE(systec.has_value());
    const Object* production = systec->Find(0x2500);
    ASSERT_NE(production, nullptr);
    EXPECT_EQ(production->objectType, object_type::kRecord);
    EXPECT_EQ(production->subNumber, 7);        // written "0x7"
    // The sub-object exists although SubNumber is only 7, so that number is a count and not an
    // upper limit for sub-indexes.
    EXPECT_NE(production->Sub(0x24), nullptr);  // [2500sub24]: the sub-index is hex
    // Decimal 24 is 0x18, which the file does not define. Reading the section name as decimal
    // would make this lookup succeed.
    EXPECT_EQ(production->Sub(24), nullptr);

    auto e35 = LoadDevice(kDataDir + "/e35_large.eds");
    ASSERT_TRUE(e35.has_value());
    // Indexed by the numeric value of AccessType, so the array has to grow if the enumeration gets
    // values above 5.
    size_t counts[6] = {};
    for (const Object& o : e35->objects)
        for (const SubObject& s : o.subs) ++counts[static_cast<size_t>(s.access)];
    EXPECT_EQ(counts[static_cast<size_t>(AccessType::WriteOnly)], 63u);
    EXPECT_EQ(counts[static_cast<size_t>(AccessType::ReadWriteOutput)], 53u);
    EXPECT_EQ(counts[static_cast<size_t>(AccessType::Const)], 107u);
}

TEST(EdsDevice, ExpandsCompactSubObjArrays) {
    auto sample = LoadDevice(kDataDir + "/sample_crlf_compact.eds");
    ASSERT_TRUE(sample.has_value());
    const Object* valves = sample->Find(0x3006);
    ASSERT_NE(valves, nullptr);
    EXPECT_EQ(valves->compactSubObj, 24);
    // 24 elements plus sub-index 0, which holds their number and has type Unsigned8 whatever the
    // type of the elements.
    ASSERT_EQ(valves->subs.size(), 25u);
    EXPECT_EQ(valves->subs[0].dataType, datatype::kUnsigned8);
    EXPECT_EQ(valves->subs[24].dataType, datatype::kReal32);
    EXPECT_EQ(valves->subs[24].access, AccessType::ReadWrite);
    const Object* sensors = sample->Find(0x3004);
    ASSERT_NE(sensors, nullptr);
    ASSERT_EQ(sensors->subs.size(), 4u);
    EXPECT_EQ(sensors->subs[2].name, "Sensor Status 2");  // from [3004Name]
    ObjectDictionary od = BuildDictionary(*sample, 1);
    EXPECT_EQ(od.Number(0x3006, 0), 24u);
    EXPECT_EQ(od.Number(0x3004, 3), 3u);  // the object's DefaultValue for every element

    // [1600Value] gives two of the three elements. For node 0x10 the second becomes 0x60010200 +
    // 0x10 = 0x60010210, and the third falls back to DefaultValue 0. Object 0x1003 gives no values
    // at all and has the largest number of elements tried here, 254.
    const std::string fixture =
        "[1600]\nParameterName=RPDO mapping\nObjectType=0x8\nDataType=0x0007\nAccessType=rw\n"
        "CompactSubObj=3\nDefaultValue=0\n"
        "[1600Value]\nNrOfEntries=2\n1=0x60000108\n2=$NODEID+0x60010200\n"
        "[1003]\nObjectType=0x8\nDataType=0x0007\nAccessType=ro\nCompactSubObj=254\n";
    Device device = ReadDevice(Document::Parse(fixture));
    ObjectDictionary mapped = BuildDictionary(device, 0x10);
    EXPECT_EQ(mapped.Number(0x1600, 0), 3u);
    EXPECT_EQ(mapped.Number(0x1600, 1), 0x60000108u);
    EXPECT_EQ(mapped.Number(0x1600, 2), 0x60010210u);
    EXPECT_EQ(mapped.Number(0x1600, 3), 0u);
    EXPECT_EQ(mapped.Number(0x1003, 0), 254u);
    EXPECT_TRUE(mapped.Find(0x1003, 254) != nullptr);
    EXPECT_EQ(mapped.Find(0x1003, 254)->access, AccessType::ReadOnly);
}

TEST(EdsDevice, SubObjectsInheritWhatTheyLeaveOut) {
    // Sub-index 1 names neither type nor access, so it takes Unsigned16 and write-only from its
    // object, while sub-index 0 keeps its own entries. Object 0x2001 has an access text that does
    // not exist.
    const std::string fixture =
        "[2000]\nObjectType=0x8\nDataType=0x0006\nAccessType=wo\nSubNumber=2\n"
        "[2000sub0]\nDataType=0x0005\nAccessType=ro\nDefaultValue=1\n"
        "[2000sub1]\nDefaultValue=0x1234\n"
        "[2001]\nDataType=0x0005\nAccessType=bogus\n";
    Device device = ReadDevice(Document::Parse(fixture));
    const Object* array = device.Find(0x2000);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->subs.size(), 2u);
    EXPECT_EQ(array->subs[1].dataType, datatype::kUnsigned16);
    EXPECT_EQ(array->subs[1].access, AccessType::WriteOnly);
    ObjectDictionary od = BuildDictionary(device, 1);
    Bytes out;
    // The inherited access also takes effect in the dictionary: reading sub-index 1 aborts,
    // whereas a return value of 0 on the next line means success.
    EXPECT_EQ(od.SdoRead(0x2000, 1, out), abort_code::kWriteOnly);
    EXPECT_EQ(od.SdoRead(0x2000, 0, out), 0u);
    EXPECT_EQ(out, Bytes{1});
    EXPECT_FALSE(device.warnings.empty());  // the unknown AccessType of 0x2001
}

TEST(EdsDevice, ParameterValuesWinOnlyWhenAsked) {
    const std::string fixture =
        "[1017]\nDataType=0x0006\nAccessType=rw\nDefaultValue=0\nParameterValue=500\n";
    Device device = ReadDevice(Document::Parse(fixture));
    // Without a third argument the DefaultValue is used, even though the file also gives a
    // ParameterValue.
    EXPECT_EQ(BuildDictionary(device, 1).Number(0x1017, 0), 0u);
    EXPECT_EQ(BuildDictionary(device, 1, ValueSource::ParameterWhenPresent).Number(0x1017, 0),
              500u);
}

TEST(EdsDevice, DictionaryShowsThePdosOfTheFile) {
    auto device = LoadDevice(kDataDir + "/animatics_cog_tpdo_gap.eds");
    ASSERT_TRUE(device.has_value());
    ObjectDictionary od = BuildDictionary(*device, 2);
    // The flag chooses the direction: false asks for receive PDOs, of which this file has none,
    // and true for transmit PDOs.
    EXPECT_TRUE(ReadPdoObjects(od, false).empty());
    std::vector<uint16_t> numbers;
    for (const PdoObjects& pdo : ReadPdoObjects(od, true)) numbers.push_back(pdo.number);
    // PDO numbers follow from the object index, so the gap stays visible: 7 belongs to 0x1806 and
    // is not moved up to 5.
    EXPECT_EQ(numbers, (std::vector<uint16_t>{1, 2, 3, 4, 7}));
    auto first = ReadPdoObjects(od, true).front();
    // 0x180 plus node id 2.
    EXPECT_EQ(first.cobId, 0x182u);
    EXPECT_TRUE(first.valid);

    auto sample = LoadDevice(kDataDir + "/sample_crlf_compact.eds");
    ASSERT_TRUE(sample.has_value());
    auto tx = ReadPdoObjects(BuildDictionary(*sample, 1), true);
    ASSERT_EQ(tx.size(), 4u);
    // Has to hold before the first mapping entry is read below.
    ASSERT_FALSE(tx[0].mapping.empty());
    // In hex this is 0x60410010: object 0x6041, sub-index 0, 16 bits.
    EXPECT_EQ(tx[0].mapping[0], 1614872592u);
}

}  // namespace
}  // namespace fieldbus::sim::canopen::eds
