// The structures the run creates, and the rules of structure records.
#include "tables/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "tables/areas_fixture.h"
#include "tables/structure.h"

namespace kestrin::test {
namespace {

class CatalogueTest : public AreasTest {
 protected:
  // Reads the file itself rather than the work area. Each field ends in a blank, so the expected
  // texts do too.
  std::string fields_of(const std::string& name) {
    std::string s;
    for (const Col& c : read_dbf(file(name)).cols)
      s += c.name + " " + c.type + "(" + std::to_string(c.width) + "," + std::to_string(c.decimals) + ") ";
    return s;
  }
};

const char* const kGeoFields =
    "LATIT N(10,5) LONGIT N(10,5) WORD C(80,0) WORDCOUNT N(10,5) PATCOUNT N(6,0) PERCENTILE N(7,3) "
    "TC N(10,3) OBSERVED N(7,3) EXPECTED N(7,3) ZSCORE N(7,3) IWORDC N(7,0) IPERC N(7,3) ITC N(10,3) "
    "IOBS N(7,3) IEXP N(7,3) IZSCORE N(7,3) ";

TEST_F(CatalogueTest, TheLocationTablesAreBuiltFromTheirStructureRecords) {
  ASSERT_TRUE(areas.create_structure("temp"));
  append_structure(areas, geo2_structure());
  EXPECT_EQ(dump_dbf(file("temp.dbf")),
            " latit     |n| 10|  5\n"
            " longit    |n| 10|  5\n"
            " word      |c| 80|   \n");  // FIELD_DEC left blank
  ASSERT_TRUE(areas.create_from("geo2"));
  EXPECT_EQ(fields_of("geo2.dbf"), "LATIT N(10,5) LONGIT N(10,5) WORD C(80,0) ");
  // create_from leaves the new table, geo2, open in the area, so temp has to be opened again
  // before more records can go into it.
  ASSERT_TRUE(areas.use("temp"));
  append_structure(areas, location_structure_rest());
  ASSERT_TRUE(areas.create_from("geo"));
  EXPECT_EQ(fields_of("geo.dbf"), kGeoFields);
  // The sixteen widths add up to 199, and the deletion flag takes one byte more.
  EXPECT_EQ(areas.table(1)->file().record_length(), 200);
  EXPECT_EQ(read_dbf(file("temp.dbf")).rows.size(), 16u);
  EXPECT_EQ(location_structure().size(), 16u);
}

TEST_F(CatalogueTest, FieldsALineDoesNotReachHoldZero) {
  ASSERT_TRUE(areas.create_structure("temp"));
  append_structure(areas, location_structure());
  ASSERT_TRUE(areas.create_from("geo"));
  // Three values for sixteen fields. 52.3702157 is rounded to the five decimals of LATIT and
  // right-justified in ten places, giving "  52.37022"; the comma within the quotes belongs to the
  // word.
  write_file(file("geo2.txt"), "52.3702157,4.8951679,\"Amsterdam, NL\"\r\n");
  ASSERT_TRUE(areas.append_delimited("geo2.txt"));
  const Row r = read_dbf(file("geo.dbf")).rows.at(0);
  const std::vector<std::string> expected = {
      "  52.37022", "   4.89517", "Amsterdam, NL" + std::string(67, ' '),
      "   0.00000", "     0",     "  0.000",  "     0.000", "  0.000", "  0.000", "  0.000",
      "      0",    "  0.000",    "     0.000", "  0.000", "  0.000", "  0.000"};
  EXPECT_EQ(r.values, expected);
}

TEST_F(CatalogueTest, MatrixCellsAreSixWideWithoutDecimals) {
  ASSERT_TRUE(areas.create_structure("temp"));
  // Each call adds one record behind the earlier ones, and the order of the records becomes the
  // order of the fields.
  for (const char* v : {"v1", "v2", "v3"}) append_structure(areas, std::vector<StructureRecord>{matrix_cell(v)});
  EXPECT_EQ(dump_dbf(file("temp.dbf")), " v1        |n|  6|   \n v2        |n|  6|   \n v3        |n|  6|   \n");
  ASSERT_TRUE(areas.create_from("matrix"));
  EXPECT_EQ(fields_of("matrix.dbf"), "V1 N(6,0) V2 N(6,0) V3 N(6,0) ");
}

TEST_F(CatalogueTest, ElevenIndexFilesEachNamedOnce) {
  std::set<std::string> names;
  for (const IndexFile& f : index_files()) names.insert(std::string(f.file));
  EXPECT_EQ(index_files().size(), 11u);
  // The set drops repeated names, so eleven here means no two indexes share a file. Keys may
  // repeat: patnr1 and patnr2 both use patnr.
  EXPECT_EQ(names.size(), 11u);
  std::string keys;
  for (const IndexFile& f : index_files()) keys += std::string(f.file) + "=" + std::string(f.key_text) + " ";
  EXPECT_EQ(keys,
            "patnr1=patnr patnr2=patnr words=word nr=nr word=word city=city tc=-tc wordcount=-wordcount "
            "iwordc=-iwordc word3=word word2=word ");
}

TEST(StructureRecords, DescribeTheFieldTheyCreate) {
  struct Case {
    const char* name;
    const char* type;
    int len;
    int dec;
    const char* field;  // NAME type width.decimals
  };
  // Names are trimmed and upper-cased. D and L get their fixed widths 8 and 1 whatever length and
  // decimals are given, and "logical" counts by its first letter. The empty name passes here;
  // structure_problem() refuses it.
  const std::vector<Case> cases = {
      {"  latit ", "n", 10, 5, "LATIT N 10.5"},
      {"word", "c", 80, 0, "WORD C 80.0"},
      {"note", "C", 44, 1, "NOTE C 300.0"},  // a wide C field: 44 + 256
      {"a_very_long_name", "n", 6, 0, "A_VERY_LON N 6.0"},  // names keep ten characters
      {"when", "d", 3, 2, "WHEN D 8.0"},
      {"flag", "logical", 9, 0, "FLAG L 1.0"},
      {"", "n", 6, 0, " N 6.0"},
  };
  for (const Case& c : cases) {
    FieldDef f = field_from_structure(c.name, c.type, whole(c.len), whole(c.dec));
    EXPECT_EQ(f.name + " " + f.type + " " + std::to_string(f.width) + "." + std::to_string(f.decimals), c.field);
  }
  // The way back: 300 is split into 44 as length and 1, for one times 256, as decimals. The text
  // is the deletion flag, ten places of name, the type and three places for each number.
  EXPECT_EQ(structure_record({"NOTE", 'C', 300, 0}), " NOTE      C 44  1");
  EXPECT_EQ(structure_record({"LATIT", 'N', 10, 5}), " LATIT     N 10  5");
}

TEST(StructureRecords, ProblemsTheFormatCannotHold) {
  // A header takes 32 + 32 * 2046 + 1 = 65505 bytes; one more field makes 65537, beyond its 16-bit
  // length. The repeated name V is no problem here.
  std::vector<FieldDef> wide(2046, FieldDef{"V", 'N', 6, 0});
  EXPECT_EQ(structure_problem(wide), std::nullopt);
  wide.push_back({"V", 'N', 6, 0});
  EXPECT_EQ(structure_problem(wide), "more than 2046 fields");
  // An N width is stored in a single byte, hence 255 at most, while a C field can be 40000 wide.
  // The last case is one byte too long: 1 + 40000 + 25535 = 65536.
  const std::vector<std::pair<std::vector<FieldDef>, std::string>> cases = {
      {{}, "no fields"},
      {{{"", 'C', 5, 0}}, "a field without a name"},
      {{{"ELEVENCHARS", 'C', 5, 0}}, "field name ELEVENCHARS longer than 10 characters"},
      {{{"A", 'X', 5, 0}}, "type of A"},
      {{{"A", 'N', 256, 0}}, "width of A"},
      {{{"A", 'C', 0, 0}}, "width of A"},
      {{{"A", 'N', 5, 5}}, "decimals of A"},
      {{{"A", 'C', 40000, 0}, {"B", 'C', 25535, 0}}, "record longer than 65535 bytes"},
  };
  for (const auto& [fields, problem] : cases) EXPECT_EQ(structure_problem(fields), problem) << problem;
  // One byte less gives exactly 65535, which still fits.
  EXPECT_EQ(structure_problem({{"A", 'C', 40000, 0}, {"B", 'C', 25534, 0}}), std::nullopt);
}

}  // namespace
}  // namespace kestrin::test
