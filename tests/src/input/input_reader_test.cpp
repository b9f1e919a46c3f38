/*
 * Checks how a TOML document becomes the typed input records, and the exact text, position and
 * warnings given when it does not. Small helpers parse a fragment or a whole document, run one
 * reader on it and hand back the value, the error or the rendered report, so that most tests are
 * tables of text against expected message. The later tests read large meshes twice, once through
 * read_document, which cuts long number arrays out of the text, and once through the TOML reader
 * alone, and demand equal values and equal reports. The last ones read the example files and run
 * the program itself.
 */
#include "input/duplicate_key.h"
#include "core/error.h"
#include "src/input_documents.h"
#include "input/input_fields.h"
#include "input/input_reader.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace corvane::binding {
namespace {

// Reads the value at key `v` of a TOML fragment with Reader.
template <class Reader>
typename Reader::value_type read_v(const std::string& text) {
    // The node below points into this table, so the table has to live until the reader has
    // returned its own value.
    const toml::table document = toml::parse(text);
    const toml::node* node = document.get("v");
    // Thrown as a runtime_error and not as a ReadFailure, so failure_of does not catch it: a badly
    // written fragment breaks the test instead of passing for a refusal.
    if (!node) throw std::runtime_error("fragment has no key v");
    const Value value(*node, plain_source());
    // The reader runs inside positioned, which is given the key `v`; an error that comes out
    // therefore has `v` as the first part of its key path, as
    // ErrorsInsideATableCarryTheirKeyPathAndPosition checks.
    return positioned(value, [&] { return Reader::read(value); }, "v");
}

// The reading error of a fragment read with Reader, or "" when it reads.
template <class Reader>
ReadError failure_of(const std::string& text) {
    try {
        read_v<Reader>(text);
    } catch (const ReadFailure& failure) {
        // Only reading errors are turned into a result. A fragment that is not valid TOML throws
        // toml::parse_error from read_v, and that passes through to the test.
        return failure.error;
    }
    // Success is a ReadError with an empty message and no position, so callers that look at the
    // position assert first that there is one.
    return {};
}

// Handy for tables of cases, where an empty expected message means that the value must read
// without error.
template <class Reader>
std::string message_of(const std::string& text) {
    return failure_of<Reader>(text).message;
}

// Unlike failure_of, this goes through read_document, so syntax errors, the limit on key parts and
// the cutting of large arrays are covered too. The same text is handed to error_text, which takes
// the excerpt line from it.
template <class Top>
std::string document_failure(const std::string& text) {
    try {
        read_document<Top>(text);
    } catch (const ReadFailure& failure) {
        return error_text(failure.error, text);
    }
    return "";
}

using testing::kMaterial;
using testing::kMesh0D;
using testing::kOptions;
using testing::kParticles;
using testing::refusal_of_file;
using testing::replace_first;
using testing::TempFile;

// ---------------------------------------------------------------------------------------------------------
// The text of a reading error.

TEST(ReadErrorText, MissingFieldInATableSectionPointsAtItsHeader) {
    // The section is written out here in place of kOptions because it must lack `name`. The
    // position is that of the whole header, hence nine carets for the nine characters of
    // `[options]`.
    const std::string text = "[options]\nnum_threads = 2\n" + kMaterial + kParticles + kMesh0D;
    EXPECT_EQ(document_failure<Input0D>(text), "TOML parse error at line 1, column 1\n"
                                               "  |\n"
                                               "1 | [options]\n"
                                               "  | ^^^^^^^^^\n"
                                               "missing field `name`");
}

TEST(ReadErrorText, GutterIsAsWideAsTheLineNumber) {
    // The wrong value stands on line 12 of the document.
    const std::string text = kMaterial + "\n" + kOptions + "num_threads = -1\n" + kParticles + kMesh0D;
    // `num_threads = ` takes 14 characters, so the value starts at column 15. With a line number
    // of two digits the bars move one place to the right on the lines without a number, which
    // keeps them under each other.
    EXPECT_EQ(document_failure<Input0D>(text), "TOML parse error at line 12, column 15\n"
                                               "   |\n"
                                               "12 | num_threads = -1\n"
                                               "   |               ^^\n"
                                               "invalid value: integer `-1`, expected an unsigned size");
}

TEST(ReadErrorText, ColumnsCountCharactersNotBytes) {
    // "é" is two bytes but one character: the bad value starts at character 39 (byte 40).
    const std::string line = "options = {name = \"é\" , num_threads = 1.5}";
    // The line has to come first: `options` is a key of the document root, and behind a table
    // header it would belong to that table. The 39 blanks of the expected caret line are one after
    // the bar and 38 for the characters before the value.
    const std::string report = document_failure<Input0D>(line + "\n" + kMaterial + kParticles + kMesh0D);
    EXPECT_EQ(report, "TOML parse error at line 1, column 39\n  |\n1 | " + line + "\n  |" + std::string(39, ' ') +
                          "^^^\ninvalid type: floating point `1.5`, expected an unsigned size");
}

TEST(ReadErrorText, WithoutPositionTheMessageStandsAloneOrWithItsKeyPath) {
    // A table absent from the root has no place in the text to point at, so neither an excerpt nor
    // a position is printed.
    EXPECT_EQ(document_failure<Input0D>(kMaterial + kParticles + kMesh0D), "missing field `options`");
    EXPECT_EQ(document_failure<Input0D>(""), "missing field `options`");
    // The key path is printed when there is no position; the positioned reports in this group show
    // the excerpt instead and name no path.
    EXPECT_EQ(error_text(ReadError{"boom", std::nullopt, {"options", "name"}}, ""), "boom\nin `options.name`");
}

// The four numbers of a TextSpan are the first line and column and the line and column just past
// the end. {1, 5, 1, 6} is therefore one character, and the empty span {3, 2, 3, 2} still gets one
// caret.
TEST(ReadErrorText, ExcerptIsGuardedAtTheEdgesOfTheText) {
    // A line past the end, a carriage return, a span running onto the next line.
    EXPECT_EQ(error_text(ReadError{"m", TextSpan{3, 2, 3, 2}, {}}, "a\n"), "TOML parse error at line 3, column 2\n"
                                                                          "  |\n"
                                                                          "3 | \n"
                                                                          "  |  ^\n"
                                                                          "m");
    EXPECT_EQ(error_text(ReadError{"m", TextSpan{1, 5, 1, 6}, {}}, "x = 1\r\ny = 2"),
              "TOML parse error at line 1, column 5\n  |\n1 | x = 1\n  |     ^\nm");
    EXPECT_EQ(error_text(ReadError{"m", TextSpan{1, 5, 2, 3}, {}}, "v = [1,\n 2]"),
              "TOML parse error at line 1, column 5\n  |\n1 | v = [1,\n  |     ^^^\nm");
    // The same edges as the reader reports them: a fault at the very end of the text, and on a CRLF line.
    const std::string unterminated = document_failure<Input0D>("[options]\nname = \"unterminated");
    // The second line has 20 characters and the string never closes, so the fault lies at column
    // 21, one past the last character. Only the beginning is compared, since the words after the
    // caret are the TOML reader's own.
    EXPECT_TRUE(unterminated.starts_with("TOML parse error at line 2, column 21\n  |\n2 | name = \"unterminated\n  |" +
                                         std::string(21, ' ') + "^\n"))
        << unterminated;
    // The carriage return before the line feed must not appear in the excerpt, where it would
    // upset the terminal line; the caret is under the 5 at column 8.
    EXPECT_TRUE(document_failure<Input0D>("[options]\r\nname = 5\r\n")
                    .starts_with("TOML parse error at line 2, column 8\n  |\n2 | name = 5\n  |        ^\n"));
}

TEST(ReadErrorText, ALongLineIsShownAroundTheColumnCutOnCharacters) {
    // 300 characters of two bytes each; the error at character 200 spans three of them.
    std::string line;
    // The two letters differ only in their second byte, and the accented e returns every ten
    // characters, so a window shifted by a few characters does not compare equal.
    for (int k = 0; k < 300; ++k) line += k % 10 == 0 ? "\xC3\xA9" : "\xC3\xA0"; // é every tenth, else à
    // Positions are in characters while substr works in bytes; each character here takes two,
    // hence the factor 2 on both arguments.
    const auto characters = [&](std::size_t first, std::size_t count) { return line.substr(2 * first, 2 * count); };
    // One character of three bytes. In the caret line it takes the width of one blank.
    const std::string ellipsis = "\xE2\x80\xA6";
    // Characters 119 ... 279 (from 0): 80 on each side of character 199; the caret under the first of the three.
    EXPECT_EQ(error_text(ReadError{"m", TextSpan{1, 200, 1, 203}, {}}, line),
              "TOML parse error at line 1, column 200\n  |\n1 | " + ellipsis + characters(119, 161) + ellipsis +
                  "\n  |" + std::string(82, ' ') + "^^^\nm");
    // Carets that would run on to the line's end stop at the ellipsis of the cut.
    EXPECT_EQ(error_text(ReadError{"m", TextSpan{1, 200, 2, 1}, {}}, line + "\nx"),
              "TOML parse error at line 1, column 200\n  |\n1 | " + ellipsis + characters(119, 161) + ellipsis +
                  "\n  |" + std::string(82, ' ') + std::string(82, '^') + "\nm");
    // Near the start only the end is cut, near the end only the start; a line of 161 is shown whole.
    EXPECT_EQ(error_text(ReadError{"m", TextSpan{1, 3, 1, 4}, {}}, line),
              "TOML parse error at line 1, column 3\n  |\n1 | " + characters(0, 83) + ellipsis + "\n  |   ^\nm");
    // Character 299 is the last one, so the window is 219 to 299, 81 characters, with an ellipsis
    // in front only.
    EXPECT_EQ(error_text(ReadError{"m", TextSpan{1, 300, 1, 301}, {}}, line),
              "TOML parse error at line 1, column 300\n  |\n1 | " + ellipsis + characters(219, 81) + "\n  |" +
                  std::string(82, ' ') + "^\nm");
    // 161 characters is 80 on each side of the one at column 81, the longest line for which a
    // fault in the middle cuts nothing off either end.
    const std::string whole = characters(0, 161);
    EXPECT_EQ(error_text(ReadError{"m", TextSpan{1, 81, 1, 82}, {}}, whole),
              "TOML parse error at line 1, column 81\n  |\n1 | " + whole + "\n  |" + std::string(81, ' ') + "^\nm");
}

TEST(ReadErrorText, SyntaxErrorsOfTheReaderStayInsideThePositionedBlock) {
    // Integers beyond 64 bits are refused by the TOML reader in its own words.
    const std::string huge = "[options]\nname = \"a\"\nnum_chunks = 99999999999999999999\n";
    // The message is checked by a fragment, `64 bits`, and the column is left open, because both
    // come from the TOML library. What is fixed is the frame around them and the line.
    const std::string big = document_failure<Input0D>(huge);
    EXPECT_TRUE(big.starts_with("TOML parse error at line 3, column ")) << big;
    EXPECT_NE(big.find("64 bits"), std::string::npos) << big;
}

TEST(ReadErrorText, AKeyWrittenTwiceIsNamedWithItsTableAtTheKey) {
    // The report points at the second of the two keys, and the carets cover the key alone, not its
    // value.
    EXPECT_EQ(document_failure<Input0D>("[options]\nname = \"a\"\nname = \"b\"\n"),
              "TOML parse error at line 3, column 1\n  |\n3 | name = \"b\"\n  | ^^^^\n"
              "duplicate key `name` in table `options`");
    struct Case {
        std::string text;
        std::string message;
        std::size_t line, column;
    };
    const std::vector<Case> cases = {
        {"\"na me\" = 1\n'na me' = 2\n", "duplicate key `\"na me\"` in document root", 2, 1},
        {"\"a\\u0041\" = 1\naA = 2\n", "duplicate key `aA` in document root", 2, 1},
        {"[a]\n[a]\n", "duplicate key `a` in document root", 2, 2},
        {"[a.b]\n[a . \"b\"]\n", "duplicate key `b` in table `a`", 2, 6},
        // A key that is a value, then a table; a closed inline table opened again.
        {"a = 1\n[a.b]\n", "duplicate key `a` in document root", 2, 2},
        {"a = 1\na.b = 2\n", "duplicate key `a` in document root", 2, 1},
        {"x = {p = 1}\n[x.q]\n", "duplicate key `x` in document root", 2, 2},
        // Inside inline tables, and under the last table of an array of tables.
        {"x = [{a = 1, a = 2}]\n", "duplicate key `a` in table `x`", 1, 14},
        {"x = {a = {b = 1, b = 2}}\n", "duplicate key `b` in table `x.a`", 1, 18},
        {"[[t]]\n[t.u]\nv = 1\n[t.u]\n", "duplicate key `u` in table `t`", 4, 4},
        // Text that only looks like statements, and a date-time with a blank, come before the fault.
        {"d = 1979-05-27 07:32:00\ns = \"\"\"\n[x]\na = 1\n\"\"\"\n[x]\n a = 1 # a = 1\n a = 2\n",
         "duplicate key `a` in table `x`", 8, 2},
    };
    for (const Case& c : cases) {
        try {
            read_document<Input0D>(c.text);
            // Reached only if the document was accepted. A plain EXPECT on the message could not
            // notice that, as the catch block would simply not run.
            ADD_FAILURE() << c.text;
        } catch (const ReadFailure& failure) {
            EXPECT_EQ(failure.error.message, c.message) << c.text;
            // The position is optional and is dereferenced next. ASSERT leaves the whole test
            // here, so the remaining cases are not run after such a failure.
            ASSERT_TRUE(failure.error.position) << c.text;
            EXPECT_EQ(failure.error.position->line, c.line) << c.text;
            EXPECT_EQ(failure.error.position->column, c.column) << c.text;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// The key form of a record.

TEST(KeyForm, OptionsWithOnlyANameTakeEveryDefault) {
    // `name` is the one key without a default. The expectations below pin the defaults a user gets
    // by leaving a key out, so changing one of them changes the meaning of existing input files.
    const Options options = read_v<Record<Options>>("v = {name = \"run\"}");
    EXPECT_EQ(options.name, "run");
    EXPECT_FALSE(options.track_trajectories);
    EXPECT_TRUE(options.track_recoils);
    EXPECT_FALSE(options.track_recoil_trajectories);
    EXPECT_EQ(options.write_buffer_size, 8192u);
    EXPECT_EQ(options.weak_collision_order, 0u);
    EXPECT_FALSE(options.suppress_deep_recoils);
    EXPECT_FALSE(options.high_energy_free_flight_paths);
    EXPECT_EQ(options.electronic_stopping_mode, ElectronicStoppingMode{stopping::LOW_ENERGY_NONLOCAL{}});
    EXPECT_EQ(options.mean_free_path_model, MeanFreePathModel{mfp::LIQUID{}});
    // The default models are tables of one row with one entry, not empty tables.
    EXPECT_EQ(options.interaction_potential, PairwiseTable<InteractionPotential>{{potential::KR_C{}}});
    EXPECT_EQ(options.scattering_integral, PairwiseTable<ScatteringIntegral>{{integral::MENDENHALL_WELLER{}}});
    EXPECT_EQ(options.root_finder, PairwiseTable<Rootfinder>{{rootfinder::DEFAULTNEWTON{}}});
    EXPECT_EQ(options.num_threads, 1u);
    EXPECT_EQ(options.num_chunks, 1u);
    EXPECT_FALSE(options.use_hdf5);
    EXPECT_FALSE(options.track_displacements);
    EXPECT_FALSE(options.track_energy_losses);
}

TEST(KeyForm, EveryOptionIsReadFromItsKey) {
    // The keys stand in the reverse of the order in which the previous test checks the fields, and
    // `name` is quoted, so the reading cannot depend on order or on bare spelling. Each value also
    // differs from its default; a key that was silently skipped would show.
    const Options options = read_v<Record<Options>>(R"([v]
track_energy_losses = true
track_displacements = true
use_hdf5 = true
num_chunks = 7
num_threads = 4
root_finder = [[{NEWTON = {max_iterations = 50, tolerance = 1e-9}}]]
scattering_integral = [["MAGIC"]]
interaction_potential = [["ZBL"]]
mean_free_path_model = "GASEOUS"
electronic_stopping_mode = "INTERPOLATED"
high_energy_free_flight_paths = true
suppress_deep_recoils = true
weak_collision_order = 3
write_buffer_size = 100
track_recoil_trajectories = true
track_recoils = false
track_trajectories = true
"name" = "all"
)");
    EXPECT_EQ(options.name, "all");
    EXPECT_TRUE(options.track_trajectories && !options.track_recoils && options.track_recoil_trajectories);
    EXPECT_EQ(options.write_buffer_size, 100u);
    EXPECT_EQ(options.weak_collision_order, 3u);
    EXPECT_TRUE(options.suppress_deep_recoils && options.high_energy_free_flight_paths);
    EXPECT_EQ(options.electronic_stopping_mode, ElectronicStoppingMode{stopping::INTERPOLATED{}});
    EXPECT_EQ(options.mean_free_path_model, MeanFreePathModel{mfp::GASEOUS{}});
    EXPECT_EQ(options.interaction_potential, PairwiseTable<InteractionPotential>{{potential::ZBL{}}});
    EXPECT_EQ(options.scattering_integral, PairwiseTable<ScatteringIntegral>{{integral::MAGIC{}}});
    EXPECT_EQ(options.root_finder, (PairwiseTable<Rootfinder>{{rootfinder::NEWTON{50, 1e-9}}}));
    EXPECT_EQ(options.num_threads, 4u);
    EXPECT_EQ(options.num_chunks, 7u);
    EXPECT_TRUE(options.use_hdf5 && options.track_displacements && options.track_energy_losses);
}

TEST(KeyForm, DefaultsOfMaterialAndParticleLists) {
    // The four keys left out are the ones with defaults. Lists such as `Ed` default to a single
    // zero, whatever the length of the lists that were given.
    const MaterialParameters material = read_v<Record<MaterialParameters>>(
        "[v]\nenergy_unit = \"EV\"\nmass_unit = \"AMU\"\nEb = [1]\nEs = [2]\nEc = [3]\nZ = [74]\nm = [183.84]\n");
    EXPECT_EQ(material.Ed, std::vector<double>{0.0});
    EXPECT_EQ(material.interaction_index, std::vector<std::size_t>{0});
    EXPECT_EQ(material.surface_binding_model, SurfaceBindingModel{surface_binding::TARGET{}});
    EXPECT_EQ(material.bulk_binding_model, BulkBindingModel{bulk_binding::INDIVIDUAL{}});
    EXPECT_EQ(material.Z, std::vector<double>{74.0}); // an integer where a double stands

    const ParticleParameters particles = read_v<Record<ParticleParameters>>(R"([v]
length_unit = "NM"
energy_unit = "KEV"
mass_unit = "AMU"
N = [3, 0]
m = [4.0026, 1]
Z = [2, 1]
E = [2, {mean = 1.5, std = 0.1}]
Ec = [1, 1]
Es = [0, 0]
pos = [[0, 0, 0], [0, {min = -1, max = 1}, 0]]
dir = [[1, 0, 0], [1, 0, 0]]
)");
    // Two species are given, yet the default index list keeps its one entry: reading fills in the
    // default as it is and does not stretch it to the number of species.
    EXPECT_EQ(particles.interaction_index, std::vector<std::size_t>{0});
    EXPECT_EQ(particles.N, (std::vector<std::size_t>{3, 0}));
    // Numbers and tables may be mixed within one list; each entry picks its own kind. The integers
    // -1 and 1 of the range below arrive as doubles.
    EXPECT_EQ(particles.E[1], (Distributions{distributions::NORMAL{1.5, 0.1}}));
    EXPECT_EQ(particles.pos[1][1], (Distributions{distributions::UNIFORM{-1.0, 1.0}}));
}

TEST(KeyForm, FirstFailureInFileOrderAndFirstMissingKeyInDeclarationOrder) {
    struct Case {
        std::string fragment;
        std::string message;
    };
    // Two orders are at work. Values are read as they stand in the file, so the first wrong one
    // there is reported; absent keys are looked for only after that, in the order the record
    // declares them. `Name` is just an unknown key, as keys are case-sensitive, so `name` counts
    // as missing.
    const std::vector<Case> cases = {
        // num_threads is declared after track_recoils but stands first in the file.
        {"[v]\nname = \"r\"\nnum_threads = -1\ntrack_recoils = 1\n",
         "invalid value: integer `-1`, expected an unsigned size"},
        {"[v]\nname = \"r\"\ntrack_recoils = 1\nnum_threads = -1\n", "invalid type: integer `1`, expected a boolean"},
        // A wrong value wins over a missing key.
        {"[v]\nnum_chunks = -1\n", "invalid value: integer `-1`, expected an unsigned 64-bit integer"},
        {"[v]\nname = \"r\"\nwrite_buffer_size = 1.5\n",
         "invalid type: floating point `1.5`, expected an unsigned size"},
        {"[v]\nname = 5\n", "invalid type: integer `5`, expected a string"},
        {"[v]\nName = \"r\"\n", "missing field `name`"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of<Record<Options>>(c.fragment), c.message) << c.fragment;

    const std::string units = "energy_unit = \"EV\"\nmass_unit = \"AMU\"\n";
    // `Ed` is absent as well but has a default, so it is never reported. In the next case both `Z`
    // and `m` are absent, and `Z`, declared first, is named.
    EXPECT_EQ(message_of<Record<MaterialParameters>>("[v]\n" + units + "Eb = [1]\nEs = [1]\nZ = [1]\nm = [1]\n"),
              "missing field `Ec`");
    EXPECT_EQ(message_of<Record<MaterialParameters>>("[v]\n" + units + "Eb = [1]\nEs = [1]\nEc = [1]\n"),
              "missing field `Z`");
    EXPECT_EQ(message_of<Record<MaterialParameters>>("[v]\nx = 1\n"), "missing field `energy_unit`");
    EXPECT_EQ(message_of<Record<ParticleParameters>>(
                  "[v]\nlength_unit = \"M\"\n" + units + "N = [1]\nE = [1]\nEc = [1]\nEs = [1]\npos = []\ndir = []\n"),
              "missing field `m`");
    EXPECT_EQ(message_of<Record<ParticleParameters>>("v = {}"), "missing field `length_unit`");
    EXPECT_EQ(message_of<Record<SphereInput>>(
                  "v = {length_unit = \"NM\", densities = [1], electronic_stopping_correction_factor = 1}"),
              "missing field `radius`");
    // The singular key given here belongs to other geometries and does not stand in for the plural
    // one, which is still missing.
    EXPECT_EQ(message_of<Record<Mesh1DInput>>("v = {length_unit = \"NM\", layer_thicknesses = [1], densities = [[1]], "
                                              "electronic_stopping_correction_factor = 1.0}"),
              "missing field `electronic_stopping_correction_factors`");
}

TEST(KeyForm, UnknownKeysArePassedOverWhateverTheyHold) {
    // `rootfinder` and `num_thread` are near misses of real keys. Their values are of the wrong
    // kind for those keys, which shows that an unknown key's value is never read, and the real
    // settings keep their defaults.
    const Options options = read_v<Record<Options>>(
        "[v]\nname = \"r\"\nrootfinder = 5\nnum_thread = \"x\"\nextra = {a = [1, {b = true}]}\n");
    EXPECT_EQ(options.root_finder, PairwiseTable<Rootfinder>{{rootfinder::DEFAULTNEWTON{}}});
    EXPECT_EQ(options.num_threads, 1u);
    // A geometry table of another type: its foreign keys are skipped.
    const Mesh0DInput mesh = read_v<Record<Mesh0DInput>>(
        "v = {length_unit = \"NM\", radius = 5.0, densities = [6], electronic_stopping_correction_factor = 1}");
    EXPECT_EQ(mesh.densities, std::vector<double>{6.0});
}

// The warnings of reading `text` as Top, and its failure ("" when it reads).
template <class Top>
std::pair<std::vector<std::string>, std::string> warnings_of(const std::string& text) {
    std::vector<std::string> warnings;
    std::string failure;
    try {
        // The callback appends to a vector declared outside the try block, so warnings given
        // before a refusal are still there when the reading throws.
        read_document<Top>(text, [&](const std::string& warning) { warnings.push_back(warning); });
    } catch (const ReadFailure& error) {
        failure = error.error.message;
    }
    return {warnings, failure};
}

TEST(KeyForm, EachUnknownKeyIsWarnedOnceInFileOrderWithItsTableAndLine) {
    const std::string text = "note = 1\n" + replace_first(kOptions, "name", "num_chunk = 5\n\"odd key\" = 1\nname") +
                             "extra.depth = 2\n[options.sub]\nx = 1\n" + kMaterial + kParticles +
                             replace_first(kMesh0D, "densities", "radius = 5\nenergy_barrier_thickness = 1\n"
                                                                 "electronic_stopping_correction_factors = [1]\n"
                                                                 "mystery = 1\ndensities");
    // Only the outermost unknown key is warned about: `extra` and not `depth`, `sub` and not the
    // `x` within it. In the geometry table a key that another geometry type uses gets a hint
    // naming those types; `mystery` fits none and gets none.
    const auto [warnings, failure] = warnings_of<Input0D>(text);
    EXPECT_EQ(failure, "");
    const std::vector<std::string> expected = {
        "Input warning: unknown key `note` in document root at line 1 is ignored.",
        "Input warning: unknown key `num_chunk` in [options] at line 3 is ignored.",
        "Input warning: unknown key `\"odd key\"` in [options] at line 4 is ignored.",
        "Input warning: unknown key `extra` in [options] at line 6 is ignored.",
        "Input warning: unknown key `sub` in [options] at line 7 is ignored.",
        "Input warning: unknown key `radius` in [geometry_input] at line 31 is ignored; it fits the geometry input "
        "of SPHERE or BALL.",
        "Input warning: unknown key `energy_barrier_thickness` in [geometry_input] at line 32 is ignored; it fits "
        "the geometry input of 2D.",
        "Input warning: unknown key `electronic_stopping_correction_factors` in [geometry_input] at line 33 is "
        "ignored; it fits the geometry input of 1D or 2D.",
        "Input warning: unknown key `mystery` in [geometry_input] at line 34 is ignored.",
    };
    EXPECT_EQ(warnings, expected);

    // The warnings met before a refusal are given; the reading ends there.
    const auto [before, refusal] = warnings_of<Input0D>(replace_first(text, "m = [39.948]", "m = true"));
    EXPECT_EQ(refusal, "invalid type: boolean `true`, expected a sequence");
    // The first five warnings are for the root and [options]. The refusal comes in the material
    // table, which stands before the geometry table, so the four geometry warnings are not
    // reached.
    EXPECT_EQ(before, std::vector<std::string>(expected.begin(), expected.begin() + 5));
    // Keys of a variant's parameters are refused, not warned about.
    const auto [none, strict] = warnings_of<Input0D>(
        replace_first(text, "[options.sub]\nx = 1", "mean_free_path_model = {THRESHOLD = {dens = 1}}"));
    // Replacing the `sub` table takes away one warning, and the refusal inside the options ends
    // the reading before the geometry, which leaves `note`, `num_chunk`, `"odd key"` and `extra`.
    EXPECT_EQ(none.size(), 4u);
    EXPECT_EQ(strict, "unexpected keys in table: dens, available keys: density");
}

TEST(KeyForm, KeysTablesAndStringsShowControlCharactersInOneForm) {
    // A unit separator, a backspace, a delete and a tab as the file writes them and as the messages show them.
    const std::string written = R"("a\u001F\b\u007F\t")";
    const std::string shown = R"("a\u{1f}\u{8}\u{7f}\t")";
    const std::string warning =
        "Input warning: unknown key `" + shown + "` in document root at line 1 is ignored.";
    // Only the warnings are compared. The document also lacks all its tables and is refused for
    // that, which does not matter here.
    EXPECT_EQ(warnings_of<Input0D>(written + " = 1\n").first, std::vector<std::string>{warning});
    EXPECT_EQ(warnings_of<Input0D>(written + " = 1\n" + written + " = 2\n").second,
              "duplicate key `" + shown + "` in document root");
    EXPECT_EQ(warnings_of<Input0D>("[" + written + "]\nk = 1\nk = 2\n").second,
              "duplicate key `k` in table `" + shown + "`");
    EXPECT_EQ(message_of<Record<Options>>("v = " + written),
              "invalid type: string " + shown + ", expected struct Options");
}

TEST(KeyForm, StandardAndInlineTablesReadAlike) {
    // The dotted key builds nested tables just as braces do, so the same setting is written here
    // once with dots under a header and once as nested inline tables.
    const std::string keys = "name = \"r\"\nnum_threads = 3\nmean_free_path_model.THRESHOLD.density = 1e28\n";
    const Options section = read_v<Record<Options>>("[v]\n" + keys);
    const Options inline_table = read_v<Record<Options>>(
        "v = {name = \"r\", num_threads = 3, mean_free_path_model = {THRESHOLD = {density = 1e28}}}");
    EXPECT_EQ(section.num_threads, inline_table.num_threads);
    EXPECT_EQ(section.mean_free_path_model, inline_table.mean_free_path_model);
    EXPECT_EQ(section.mean_free_path_model, MeanFreePathModel{mfp::THRESHOLD{1e28}});
}

TEST(KeyForm, ErrorsInsideATableCarryTheirKeyPathAndPosition) {
    const ReadError error = failure_of<Record<Options>>("[v]\nname = \"r\"\nroot_finder = [[\"NEWTON\"]]\n");
    EXPECT_EQ(error.message, "invalid type: unit variant, expected struct variant");
    // The path names keys only and ends at `root_finder`, without the places in the two lists. The
    // position is finer: column 17 is the opening quote of the entry itself, behind `root_finder =
    // [[`.
    EXPECT_EQ(error.key_path, (std::vector<std::string>{"v", "root_finder"}));
    ASSERT_TRUE(error.position);
    EXPECT_EQ(error.position->line, 3u);
    EXPECT_EQ(error.position->column, 17u);
}

// ---------------------------------------------------------------------------------------------------------
// A record given a value of the wrong kind.

TEST(RecordValue, ScalarsAreRefusedWithTheRecordsName) {
    struct Case {
        std::string value;
        std::string message;
    };
    // Numbers are shown as doubles written out in full, so `1e23` appears with all its digits and
    // a `.0`. A date is not refused for its kind: it is handled like a table holding none of the
    // keys, as `{}` is, and so gives the first required key as missing. An empty array is taken
    // for the array form and is too short.
    const std::vector<Case> cases = {
        {"5", "invalid type: integer `5`, expected struct Options"},
        {"-5", "invalid type: integer `-5`, expected struct Options"},
        {"2.0", "invalid type: floating point `2.0`, expected struct Options"},
        {"1e23", "invalid type: floating point `100000000000000000000000.0`, expected struct Options"},
        {"-inf", "invalid type: floating point `-inf`, expected struct Options"},
        {"nan", "invalid type: floating point `NaN`, expected struct Options"},
        {R"("a\u0001\t")", R"(invalid type: string "a\u{1}\t", expected struct Options)"},
        {"true", "invalid type: boolean `true`, expected struct Options"},
        {R"("a\"b\\c\n")", R"(invalid type: string "a\"b\\c\n", expected struct Options)"},
        {"1979-05-27", "missing field `name`"},
        {"{}", "missing field `name`"},
        {"[]", "invalid length 0, expected struct Options with 18 elements"},
    };
    for (const Case& c : cases) {
        const ReadError error = failure_of<Record<Options>>("v = " + c.value);
        EXPECT_EQ(error.message, c.message) << c.value;
        ASSERT_TRUE(error.position) << c.value;
        // `v = ` takes four characters, so the value begins at column 5. This holds for the
        // missing-field and length errors too: they are placed at the value, not at the key.
        EXPECT_EQ(error.position->column, 5u) << c.value; // at the value itself
    }
}

TEST(RecordValue, EachRecordNamesItselfAndItsFirstRequiredKey) {
    EXPECT_EQ(message_of<Record<Mesh0DInput>>("v = 3"), "invalid type: integer `3`, expected struct Mesh0DInput");
    EXPECT_EQ(message_of<Record<MaterialParameters>>("v = true"),
              "invalid type: boolean `true`, expected struct MaterialParameters");
    EXPECT_EQ(message_of<Record<SphereInput>>("v = 1"), "invalid type: integer `1`, expected struct SphereInput");
    EXPECT_EQ(message_of<Record<SolvarBallInput>>("v = 1"),
              "invalid type: integer `1`, expected struct SolvarBallInput");
    // Dates, times and date-times all take this way, and the key named is the first one the record
    // requires: `energy_unit` for the material, `length_unit` for the particles and meshes.
    EXPECT_EQ(message_of<Record<MaterialParameters>>("v = 07:32:00"), "missing field `energy_unit`");
    EXPECT_EQ(message_of<Record<ParticleParameters>>("v = 1979-05-27T07:32:00Z"), "missing field `length_unit`");
    EXPECT_EQ(message_of<Record<Mesh2DInput>>("v = 1979-05-27T07:32:00"), "missing field `length_unit`");
}

TEST(RecordValue, ArrayOfTableSectionsIsReadPositionally) {
    // Two `[[v]]` sections make an array of tables, so the array form applies: its first element,
    // a whole table, stands where the string `name` is expected. The `name` inside it is never
    // looked at.
    EXPECT_EQ(message_of<Record<Options>>("[[v]]\nname = \"a\"\n[[v]]\nname = \"b\"\n"),
              "invalid type: map, expected a string");
}

TEST(RecordValue, DocumentForAnotherGeometryFailsInItsGeometryTable) {
    const std::string sphere = "[geometry_input]\nlength_unit = \"NM\"\nradius = 50.0\ndensities = [85.0]\n"
                               "electronic_stopping_correction_factor = 1.0\n";
    const std::string head = kOptions + kMaterial + kParticles;
    // The ball takes the same keys as the sphere. A geometry table meant for another type is not
    // recognised as such; it fails only if a value has the wrong kind or a required key is absent.
    EXPECT_EQ(document_failure<InputSphere>(head + sphere), "");
    EXPECT_EQ(document_failure<InputSolvarBall>(head + sphere), "");
    EXPECT_EQ(document_failure<Input0D>(head + sphere), ""); // radius is skipped
    // Read as 2D, `densities` (a list of lists there) fails before any missing key is noticed.
    const std::string as_2d = document_failure<Input2D>(head + sphere);
    EXPECT_TRUE(as_2d.ends_with("\ninvalid type: floating point `85.0`, expected a sequence")) << as_2d;
    const std::string no_lists = head + "[geometry_input]\nlength_unit = \"NM\"\nradius = 50.0\n";
    // Without `densities` no value conflicts, so the search for absent keys begins and stops at
    // `triangles`, the first one lacking.
    EXPECT_TRUE(document_failure<Input2D>(no_lists).ends_with("\nmissing field `triangles`"));
    const std::string wrong_kind = head + "[geometry_input]\nlength_unit = \"NM\"\ntriangles = 5\n";
    EXPECT_TRUE(document_failure<Input2D>(wrong_kind).ends_with("invalid type: integer `5`, expected a sequence"));
}

TEST(RecordValue, DocumentReportsTheFirstAbsentTopLevelTable) {
    // Both the material and the particle tables are absent here; the one declared first is named.
    EXPECT_EQ(document_failure<Input0D>(kOptions + kMesh0D), "missing field `material_parameters`");
    EXPECT_EQ(document_failure<Input0D>(kOptions + kMaterial + kParticles), "missing field `geometry_input`");
    // Unknown keys and tables in the root do no harm, wherever they stand before the known ones.
    EXPECT_EQ(document_failure<Input0D>("unrelated = 1\n[other]\nx = 2\n" + kOptions + kMaterial + kParticles +
                                        kMesh0D),
              "");
}

// ---------------------------------------------------------------------------------------------------------
// The array form.

TEST(ArrayForm, ShortExactAndOverlongArrays) {
    // In the array form values are matched to fields by declaration order, so a short array fills
    // the first fields and leaves the rest at their defaults. Inserting or moving a field of the
    // record changes the meaning of such inputs.
    const Options one = read_v<Record<Options>>("v = [\"run\"]");
    EXPECT_EQ(one.name, "run");
    EXPECT_TRUE(one.track_recoils);
    EXPECT_EQ(one.root_finder, PairwiseTable<Rootfinder>{{rootfinder::DEFAULTNEWTON{}}});
    const Options two = read_v<Record<Options>>("v = [\"run\", true]");
    EXPECT_TRUE(two.track_trajectories);
    EXPECT_EQ(two.write_buffer_size, 8192u);

    const std::string material = R"("EV", "AMU", [1], [2], [3], [4], [5], [6], [7], "AVERAGE", "AVERAGE")";
    struct Case {
        int elements;
        std::string message; // "" when the array reads
    };
    // The length in the message is the index of the first required element that is absent, not the
    // length of the array. With five elements the one at index 5, `Ed`, takes its default, and `Z`
    // at index 6 is the first that fails; hence `invalid length 6` for five elements as well as
    // for six. With eight, the remaining three all have defaults.
    const std::vector<Case> cases = {
        {5, "invalid length 6, expected struct MaterialParameters with 11 elements"},
        {6, "invalid length 6, expected struct MaterialParameters with 11 elements"},
        {7, "invalid length 7, expected struct MaterialParameters with 11 elements"},
        {8, ""},
        {11, ""},
    };
    for (const Case& c : cases) {
        // The first `elements` values of the full array.
        std::string elements;
        int count = 0;
        for (std::size_t i = 0, depth = 0; i < material.size(); ++i) {
            const char ch = material[i];
            if (ch == '[') ++depth;
            if (ch == ']') --depth;
            // A comma outside brackets ends an element, and the loop stops at the one that follows
            // the wanted last element. The full array of 11 has only ten such commas, so there the
            // loop runs to the end of the text. The order of the conditions matters: count must
            // grow only for commas at depth 0.
            if (ch == ',' && depth == 0 && ++count == c.elements) break;
            elements += ch;
        }
        EXPECT_EQ(message_of<Record<MaterialParameters>>("v = [" + elements + "]"), c.message) << elements;
    }
    // Eight elements reach as far as `m`. The fourth list is `Ed`, so the given 4 replaces its
    // default of zero, while the index list and both binding models are filled in.
    const MaterialParameters eight = read_v<Record<MaterialParameters>>(R"(v = ["EV", "AMU", [1], [2], [3], [4], [5], [6]])");
    EXPECT_EQ(eight.Ed, std::vector<double>{4.0});
    EXPECT_EQ(eight.interaction_index, std::vector<std::size_t>{0});
    EXPECT_EQ(eight.surface_binding_model, SurfaceBindingModel{surface_binding::TARGET{}});
    // Elements beyond the eleventh are dropped without being read, so they may be of any kind.
    const MaterialParameters full =
        read_v<Record<MaterialParameters>>("v = [" + material + ", \"ignored\", {x = 1}, [[]]]");
    EXPECT_EQ(full.interaction_index, std::vector<std::size_t>{7});
    EXPECT_EQ(full.bulk_binding_model, BulkBindingModel{bulk_binding::AVERAGE{}});

    const std::string particles = R"("M", "EV", "AMU", [1], [1], [1], [1], [1], [1], [[0, 0, 0]], [[1, 0, 0]])";
    // Eleven elements are given and the twelfth, the interaction index, has a default. In the next
    // case `dir`, at index 10, is absent and has none.
    EXPECT_EQ(read_v<Record<ParticleParameters>>("v = [" + particles + "]").interaction_index,
              std::vector<std::size_t>{0});
    EXPECT_EQ(message_of<Record<ParticleParameters>>(R"(v = ["M", "EV", "AMU", [1], [1], [1], [1], [1], [1], []])"),
              "invalid length 10, expected struct ParticleParameters with 12 elements");
    EXPECT_EQ(message_of<Record<Mesh0DInput>>("v = [\"NM\", [1]]"),
              "invalid length 2, expected struct Mesh0DInput with 3 elements");
    EXPECT_EQ(read_v<Record<Mesh0DInput>>("v = [\"NM\", [1], 2, \"extra\"]").electronic_stopping_correction_factor, 2.0);
}

TEST(ArrayForm, AnElementsErrorWinsOverTheMissingElements) {
    // The 5 stands where the triangles belong. Elements are read one after the other, so its error
    // is raised before the reader gets to the end of the array and finds the rest absent.
    const ReadError error = failure_of<Record<Mesh2DInput>>("v = [\"NM\", 5]");
    EXPECT_EQ(error.message, "invalid type: integer `5`, expected a sequence");
    ASSERT_TRUE(error.position);
    EXPECT_EQ(error.position->column, 12u);
    // The length error sits at the array.
    const ReadError short_array = failure_of<Record<Mesh0DInput>>("v = [\"NM\"]");
    ASSERT_TRUE(short_array.position);
    EXPECT_EQ(short_array.position->column, 5u);
}

// ---------------------------------------------------------------------------------------------------------
// Enumerations in their three written forms.

TEST(Enumerations, OneValueSettingsInEveryForm) {
    using Stop = Enum<ElectronicStoppingMode>;
    // A variant without parameters may be a bare string, or a table with its name as the only key
    // and an empty table as the value. Header and inline spelling give the same tree, so all four
    // forms must agree.
    const ElectronicStoppingMode local = stopping::LOW_ENERGY_LOCAL{};
    EXPECT_EQ(read_v<Stop>("v = \"LOW_ENERGY_LOCAL\""), local);
    EXPECT_EQ(read_v<Stop>("v = {LOW_ENERGY_LOCAL = {}}"), local);
    EXPECT_EQ(read_v<Stop>("[v.LOW_ENERGY_LOCAL]\n"), local);
    EXPECT_EQ(read_v<Stop>("[v]\nLOW_ENERGY_LOCAL = {}\n"), local);

    using Mfp = Enum<MeanFreePathModel>;
    // A variant with parameters is a table whose single key is the variant's name. The parameters
    // may be given by key or, as an array, by position; as in the array form of a record, surplus
    // elements are ignored.
    const MeanFreePathModel threshold = mfp::THRESHOLD{1e28};
    for (const char* form : {"v = {THRESHOLD = {density = 1e28}}", "v = {THRESHOLD.density = 1e28}",
                             "v.THRESHOLD.density = 1e28", "[v.THRESHOLD]\ndensity = 1e28\n",
                             "v = {THRESHOLD = [1e28]}", "v = {THRESHOLD = [1e28, \"ignored\"]}"})
        EXPECT_EQ(read_v<Mfp>(form), threshold) << form;
    EXPECT_EQ(read_v<Mfp>("v = {THRESHOLD = {density = 28}}"), MeanFreePathModel{mfp::THRESHOLD{28.0}});

    using Surface = Enum<SurfaceBindingModel>;
    // The parameter is an enumeration in turn, so both of its own spellings are tried inside the
    // outer table.
    const SurfaceBindingModel isotropic = surface_binding::ISOTROPIC{surface_binding_calculation::INDIVIDUAL{}};
    EXPECT_EQ(read_v<Surface>("v = {ISOTROPIC = {calculation = \"INDIVIDUAL\"}}"), isotropic);
    EXPECT_EQ(read_v<Surface>("v = {ISOTROPIC = {calculation = {INDIVIDUAL = {}}}}"), isotropic);
    // Array form outside and string form inside: the one positional parameter is itself the name
    // of a variant.
    EXPECT_EQ(read_v<Surface>("v = {PLANAR = [\"AVERAGE\"]}"),
              SurfaceBindingModel{surface_binding::PLANAR{surface_binding_calculation::AVERAGE{}}});
    EXPECT_EQ(read_v<Enum<Rootfinder>>("v = {NEWTON = [100, 1e-6, 7]}"), (Rootfinder{rootfinder::NEWTON{100, 1e-6}}));
    // Eight parameters of three kinds; listing them by key here and comparing with the positional
    // constructor catches two fields that were swapped.
    EXPECT_EQ(read_v<Enum<Rootfinder>>(
                  "v = {CPR = {n0 = 2, nmax = 100, epsilon = 1e-9, complex_threshold = 1e-3, truncation_threshold = "
                  "1e-12, far_from_zero = 1e10, interval_limit = 1e-20, derivative_free = true}}"),
              (Rootfinder{rootfinder::CPR{2, 100, 1e-9, 1e-3, 1e-12, 1e10, 1e-20, true}}));
    EXPECT_EQ(read_v<Enum<InteractionPotential>>("v = {KRC_MORSE = [1, 2, 3, 4, 5]}"),
              (InteractionPotential{potential::KRC_MORSE{1, 2, 3, 4, 5}}));
}

TEST(Enumerations, EveryRefusal) {
    struct Case {
        std::string value;
        std::string message;
    };
    // Names are matched with their case. `{}` and a table of two variants are both refused by
    // count, as exactly one key has to name the choice; the names are not examined when there are
    // two.
    const std::vector<Case> stopping_cases = {
        {"\"LOCAL\"", "unknown variant `LOCAL`, expected one of `INTERPOLATED`, `LOW_ENERGY_LOCAL`, "
                      "`LOW_ENERGY_NONLOCAL`, `LOW_ENERGY_EQUIPARTITION`"},
        {"\"low_energy_local\"", "unknown variant `low_energy_local`, expected one of `INTERPOLATED`, "
                                 "`LOW_ENERGY_LOCAL`, `LOW_ENERGY_NONLOCAL`, `LOW_ENERGY_EQUIPARTITION`"},
        {"1", "wanted string or table"},
        {"[\"INTERPOLATED\"]", "wanted string or table"},
        {"{}", "wanted exactly 1 element, found 0 elements"},
        {"{INTERPOLATED = {}, LOW_ENERGY_LOCAL = {}}", "wanted exactly 1 element, more than 1 element"},
    };
    for (const Case& c : stopping_cases)
        EXPECT_EQ(message_of<Enum<ElectronicStoppingMode>>("v = " + c.value), c.message) << c.value;

    // The two sorts of variant have their own refusals. One without parameters accepts nothing but
    // an empty table, so a date is a wrong kind there; one with parameters treats a date like a
    // table without keys and reports the missing `density`. Unexpected keys are listed together,
    // not just the first.
    const std::vector<Case> mfp_cases = {
        {"\"liquid\"", "unknown variant `liquid`, expected one of `LIQUID`, `GASEOUS`, `THRESHOLD`"},
        {"{LIQUID = {a = 1}}", "expected empty table"},
        {"{LIQUID = 1}", "expected table, found integer"},
        {"{LIQUID = []}", "expected table, found array"},
        {"{LIQUID = 1979-05-27}", "expected table, found datetime"},
        {"\"THRESHOLD\"", "invalid type: unit variant, expected struct variant"},
        {"{THRESHOLD = {}}", "missing field `density`"},
        {"{THRESHOLD = {dens = 1e28}}", "unexpected keys in table: dens, available keys: density"},
        {"{THRESHOLD = {density = 1e28, extra = 1, more = 2}}",
         "unexpected keys in table: extra, more, available keys: density"},
        {"{THRESHOLD = {density = \"high\"}}", "invalid type: string \"high\", expected a double"},
        {"{THRESHOLD = 5}", "invalid type: integer `5`, expected struct variant MeanFreePathModel::THRESHOLD"},
        {"{THRESHOLD = []}", "invalid length 0, expected struct variant MeanFreePathModel::THRESHOLD with 1 element"},
        {"{THRESHOLD = 1979-05-27}", "missing field `density`"},
        {"{THRESHOLD = \"x\"}", "invalid type: string \"x\", expected struct variant MeanFreePathModel::THRESHOLD"},
        {"{THRESHOLD = true}", "invalid type: boolean `true`, expected struct variant MeanFreePathModel::THRESHOLD"},
        {"{GASEOUS = \"x\"}", "expected table, found string"},
        {"{GASEOUS = 1.5}", "expected table, found float"},
        {"{GASEOUS = false}", "expected table, found boolean"},
    };
    for (const Case& c : mfp_cases)
        EXPECT_EQ(message_of<Enum<MeanFreePathModel>>("v = " + c.value), c.message) << c.value;
    // The header with double brackets makes an array of tables, which is told apart from an
    // ordinary array in the message.
    EXPECT_EQ(message_of<Enum<MeanFreePathModel>>("[[v.LIQUID]]\n"), "expected table, found array of tables");

    // With two variants the message says `A` or `B`; from three on it says `one of` and lists them
    // with commas.
    EXPECT_EQ(message_of<Enum<BulkBindingModel>>("v = \"TARGET\""),
              "unknown variant `TARGET`, expected `INDIVIDUAL` or `AVERAGE`");
    // `PLANAR` is a surface binding model but not a calculation, so the names offered are those of
    // the inner enumeration, the one being read when the refusal came.
    EXPECT_EQ(message_of<Enum<SurfaceBindingModel>>("v = {ISOTROPIC = {calculation = \"PLANAR\"}}"),
              "unknown variant `PLANAR`, expected one of `INDIVIDUAL`, `TARGET`, `AVERAGE`");
    EXPECT_EQ(message_of<Enum<SurfaceBindingModel>>("v = {ISOTROPIC = {}}"), "missing field `calculation`");
    EXPECT_EQ(message_of<Enum<SurfaceBindingModel>>("v = \"ISOTROPIC\""),
              "invalid type: unit variant, expected struct variant");

    // Parameters have no defaults, so a positional array must reach the last one: seven values for
    // `CPR` are one too few, and here the length in the message is the number given.
    const std::vector<Case> newton_cases = {
        {"{NEWTON = {max_iterations = 100}}", "missing field `tolerance`"},
        {"{NEWTON = {tolerance = 1e-6}}", "missing field `max_iterations`"},
        {"{NEWTON = {max_iterations = -1, tolerance = 1e-6}}",
         "invalid value: integer `-1`, expected an unsigned size"},
        {"{NEWTON = [100]}", "invalid length 1, expected struct variant Rootfinder::NEWTON with 2 elements"},
        {"{POLYNOMIAL = []}", "invalid length 0, expected struct variant Rootfinder::POLYNOMIAL with 1 element"},
        {"{CPR = [2, 100, 1e-9, 1e-3, 1e-12, 1e10, 1e-20]}",
         "invalid length 7, expected struct variant Rootfinder::CPR with 8 elements"},
        {"{CPR = {n0 = 2, nmax = 100, epsilon = 1e-9, complex_threshold = 1e-3, truncation_threshold = 1e-12, "
         "far_from_zero = 1e10, interval_limit = 1e-20, derivative_free = true, polish = 1}}",
         "unexpected keys in table: polish, available keys: n0, nmax, epsilon, complex_threshold, "
         "truncation_threshold, far_from_zero, interval_limit, derivative_free"},
    };
    for (const Case& c : newton_cases)
        EXPECT_EQ(message_of<Enum<Rootfinder>>("v = " + c.value), c.message) << c.value;

    // The key check comes before any value is read, so it wins over the missing r0.
    EXPECT_EQ(message_of<Enum<InteractionPotential>>("v = {MORSE = {D = 1.0, alpha = 2.0, x0 = 3.0}}"),
              "unexpected keys in table: x0, available keys: D, alpha, r0");
    EXPECT_EQ(message_of<Enum<InteractionPotential>>("v = {MORSE = 1.0}"),
              "invalid type: floating point `1.0`, expected struct variant InteractionPotential::MORSE");
    // A variant with parameters cannot be chosen by its bare name, since there is nothing its
    // parameters could be taken from.
    EXPECT_EQ(message_of<Enum<ScatteringIntegral>>("v = \"GAUSS_MEHLER\""),
              "invalid type: unit variant, expected struct variant");
}

TEST(Enumerations, RefusalsArePlacedWhereThePartsSay) {
    // Unknown name at the key of the entry; unexpected key at that key; empty-table refusal at the table.
    const ReadError unknown = failure_of<Enum<MeanFreePathModel>>("v = {LIQUIDS = {}}");
    ASSERT_TRUE(unknown.position);
    EXPECT_EQ(unknown.position->column, 6u);
    const ReadError unexpected = failure_of<Enum<MeanFreePathModel>>("v = {THRESHOLD = {density = 1, dens = 2}}");
    ASSERT_TRUE(unexpected.position);
    // `v = {THRESHOLD = {` ends at column 18, `density = 1, ` takes columns 19 to 31, and `dens`
    // begins at 32.
    EXPECT_EQ(unexpected.position->column, 32u);
    const ReadError missing = failure_of<Enum<MeanFreePathModel>>("v = {THRESHOLD = {}}");
    ASSERT_TRUE(missing.position);
    // An absent key has no place of its own, so column 18 is that of the brace opening the
    // parameters' table.
    EXPECT_EQ(missing.position->column, 18u);
}

TEST(ModelTables, RowsAreReadAsWrittenWithoutShape) {
    using Potentials = ModelTable<InteractionPotential>;
    // Rows of two, two and no entries are kept as they are. Whoever uses the table as a matrix
    // must check its shape, because reading does not.
    const PairwiseTable<InteractionPotential> ragged = read_v<Potentials>(
        "v = [[\"KR_C\", \"ZBL\"], [\"ZBL\", {MORSE = {D = 1e-19, alpha = 1e10, r0 = 3e-10}}], []]");
    ASSERT_EQ(ragged.size(), 3u);
    EXPECT_EQ(ragged[0], (std::vector<InteractionPotential>{potential::KR_C{}, potential::ZBL{}}));
    EXPECT_EQ(ragged[1][1], (InteractionPotential{potential::MORSE{1e-19, 1e10, 3e-10}}));
    EXPECT_TRUE(ragged[2].empty());
    EXPECT_TRUE(read_v<ModelTable<Rootfinder>>("v = []").empty());
    EXPECT_EQ(read_v<ModelTable<ScatteringIntegral>>("v = [[{GAUSS_MEHLER = {n_points = 10}}]]"),
              PairwiseTable<ScatteringIntegral>{{integral::GAUSS_MEHLER{10}}});

    struct Case {
        std::string value;
        std::string message;
    };
    // A single name is not widened to a table of one entry, and neither is a single row. Names are
    // not trimmed either: `KR_C ` with its trailing blank is unknown.
    const std::vector<Case> cases = {
        {"[\"DEFAULTNEWTON\"]", "invalid type: string \"DEFAULTNEWTON\", expected a sequence"},
        {"\"KR_C\"", "invalid type: string \"KR_C\", expected a sequence"},
        {"[[\"KR_C\", \"zbl\"]]",
         "unknown variant `zbl`, expected one of `TRIDYN`, `MOLIERE`, `KR_C`, `ZBL`, `LENZ_JENSEN`, "
         "`LENNARD_JONES_12_6`, `LENNARD_JONES_65_6`, `MORSE`, `WW`, `COULOMB`, `KRC_MORSE`, `FOUR_EIGHT`"},
        {"[[\"KR_C \"]]",
         "unknown variant `KR_C `, expected one of `TRIDYN`, `MOLIERE`, `KR_C`, `ZBL`, `LENZ_JENSEN`, "
         "`LENNARD_JONES_12_6`, `LENNARD_JONES_65_6`, `MORSE`, `WW`, `COULOMB`, `KRC_MORSE`, `FOUR_EIGHT`"},
        {"[[1]]", "wanted string or table"},
        {"[{a = 1}]", "invalid type: map, expected a sequence"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of<Potentials>("v = " + c.value), c.message) << c.value;
}

TEST(ModelTables, DefaultsAreFreshTables) {
    // What a caller does with one returned table, changing an entry or adding a row, must not be
    // seen by the next call, which has to give the single default entry again.
    auto first = default_interaction_potential();
    first[0][0] = potential::ZBL{};
    first.push_back({});
    EXPECT_EQ(default_interaction_potential(), PairwiseTable<InteractionPotential>{{potential::KR_C{}}});
    auto zeros = default_vec_zero();
    zeros.push_back(3);
    EXPECT_EQ(default_vec_zero(), std::vector<std::size_t>{0});
    EXPECT_EQ(default_vec_float_zero(), std::vector<double>{0.0});
}

// ---------------------------------------------------------------------------------------------------------
// Sampled quantities.

TEST(DistributionsReading, FirstFittingVariantWins) {
    using distributions::FIXED;
    using distributions::NORMAL;
    using distributions::UNIFORM;
    struct Case {
        std::string value;
        Distributions expected;
    };
    // A bare number is a fixed value, a table with both `min` and `max` a uniform range, and one
    // with both `mean` and `std` a normal law. An extra key does not spoil the match, and a range
    // whose ends are the wrong way round is read as written, since order is not checked here.
    const std::vector<Case> cases = {
        {"1000", FIXED{1000.0}},
        {"3.5", FIXED{3.5}},
        {"{min = 1.0, max = 2.0, note = \"x\"}", UNIFORM{1.0, 2.0}},
        {"{mean = 5, std = 1, label = \"x\"}", NORMAL{5.0, 1.0}},
        {"{min = 2, max = 1}", UNIFORM{2.0, 1.0}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_v<List<Dist>>("v = [" + c.value + "]")[0], c.expected) << c.value;
    const Distributions inf = read_v<List<Dist>>("v = [inf]")[0];
    // std::get throws if another variant was chosen, so this line checks the kind as well as the
    // value.
    EXPECT_EQ(std::get<FIXED>(inf).value, std::numeric_limits<double>::infinity());

    // All of these end in the same message, whatever made them fail: half a law, an array, a
    // string, or keys in the wrong case. The reader tries the variants in turn and has no single
    // cause to report.
    for (const char* bad : {"{mean = 5.0}", "[1.0, 2.0]", "\"1000\"", "true", "{min = 1}", "{}", "{Min = 1, Max = 2}",
                            "1979-05-27"})
        EXPECT_EQ(message_of<List<Dist>>(std::string("v = [") + bad + "]"),
                  "data did not match any variant of untagged enum Distributions")
            << bad;
}

TEST(DistributionsReading, RefusalTakesThePositionOfTheArrayHoldingIt) {
    const ReadError in_list = failure_of<List<Dist>>("v = [1, \"x\"]");
    ASSERT_TRUE(in_list.position);
    // Column 5 is the list's own bracket, although the string that failed stands at column 9.
    EXPECT_EQ(in_list.position->column, 5u);
    const ReadError in_triple = failure_of<List<Triple<Dist>>>("v = [[0, 0, 0], [0, true, 0]]");
    ASSERT_TRUE(in_triple.position);
    // Here the array nearest to the bad value is the second triple, so its bracket at column 17 is
    // marked and not that of the outer list.
    EXPECT_EQ(in_triple.position->column, 17u);
    EXPECT_EQ(in_triple.message, "data did not match any variant of untagged enum Distributions");
    // The fourth value of a triple is never looked at; a short one is refused.
    EXPECT_EQ(read_v<List<Triple<Dist>>>("v = [[0, 0, 0, \"x\"]]")[0][2], Distributions{distributions::FIXED{0.0}});
    // Three values are needed and further ones are ignored, so only a triple that is too short can
    // fail by its length.
    EXPECT_EQ(message_of<List<Triple<Dist>>>("v = [[0, 0]]"), "invalid length 2, expected a tuple of size 3");
}

TEST(DistributionsReading, ATableOfBothLawsIsRefusedAtTheTableWithItsKeys) {
    // Either reading would drop what the other keys say, whatever their values.
    const std::string both = "a uniform range {min, max} and a normal law {mean, std} at once; give one of them";
    // The keys are named in the order of the file. In the third case neither law is complete and
    // one value is a string, yet the refusal is the same: one key from each law is enough, and it
    // comes before any value is read.
    const struct {
        std::string value, keys;
    } cases[] = {
        {"{min = 1, max = 2, mean = 5}", "`min`, `max` and `mean`"},
        {"{mean = 5, std = 1, min = 0, note = 1}", "`mean`, `std` and `min`"},
        {"{max = \"2\", std = 1}", "`max` and `std`"},
        {"{min = 1, max = 2, mean = 5, std = 1}", "`min`, `max`, `mean` and `std`"},
    };
    for (const auto& c : cases) {
        const ReadError error = failure_of<List<Dist>>("v = [0, " + c.value + "]");
        EXPECT_EQ(error.message, "a sampled quantity holds " + c.keys + ": " + both) << c.value;
        ASSERT_TRUE(error.position) << c.value;
        // Column 9 is the brace of the table. Unlike the refusal for a value that fits no variant,
        // this one is not moved to the list around it.
        EXPECT_EQ(error.position->column, 9u) << c.value;
    }
    // In the particle input, the list and the species; a triple names no axis, its caret shows it.
    const struct {
        std::string from, to, message;
    } lists[] = {
        {"E = [1000.0]", "E = [{min = 900.0, max = 1100.0, mean = 1000.0}]",
         "particle_parameters.E of incident species 0 holds `min`, `max` and `mean`: " + both},
        {"dir = [[0.9999, 0.01, 0.0]]", "dir = [[0.9999, 0.01, 0.0], [1.0, {mean = 0, std = 0.1, max = 1}, 0.0]]",
         "particle_parameters.dir of incident species 1 holds `mean`, `std` and `max`: " + both},
    };
    for (const auto& c : lists) {
        const std::string report =
            document_failure<Input0D>(kOptions + kMaterial + replace_first(kParticles, c.from, c.to) + kMesh0D);
        // The caret directly before the message shows that the refusal has a position, which
        // document errors without one would lack.
        EXPECT_TRUE(report.ends_with("^\n" + c.message)) << report;
    }
}

TEST(DistributionsReading, OtherKeysAreWarnedAboutAndTheValueKeepsItsMeaning) {
    const std::string particles =
        replace_first(replace_first(kParticles, "E = [1000.0]", "E = [{min = 900.0, max = 1100.0, stdd = 5.0}]"),
                      "pos = [[-1.0, 0.0, 0.0]]", "pos = [[{mean = -1.0, std = 0.1, maxx = 1}, 0.0, 0.0]]");
    const std::string text = kOptions + kMaterial + particles + kMesh0D;
    // The warning names the list as if it were a table, `particle_parameters.E`. `stdd` and `maxx`
    // are misspelt keys of the other law, and they must not count as that law's keys, or the table
    // would be refused as holding both.
    const auto [warnings, failure] = warnings_of<Input0D>(text);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Input warning: unknown key `stdd` in [particle_parameters.E] at line 18 is ignored.",
                            "Input warning: unknown key `maxx` in [particle_parameters.pos] at line 21 is ignored.",
                        }));
    // Read again without a callback for warnings, which is optional; the values do not depend on
    // it.
    const ParticleParameters read = read_document<Input0D>(text).particle_parameters;
    EXPECT_EQ(read.E[0], (Distributions{distributions::UNIFORM{900.0, 1100.0}}));
    EXPECT_EQ(read.pos[0][0], (Distributions{distributions::NORMAL{-1.0, 0.1}}));
}

// ---------------------------------------------------------------------------------------------------------
// Numbers, tuples and 32-bit indices.

TEST(ValueKinds, NumbersAndTuples) {
    struct Case {
        std::string fragment;
        std::string message;
    };
    // A whole number written as `2.0` is still a floating point value and is refused. A negative
    // integer has the right kind but the wrong range, so its message says `invalid value` and not
    // `invalid type`.
    const std::vector<Case> usize = {
        {"v = [2.5]", "invalid type: floating point `2.5`, expected an unsigned size"},
        {"v = [2.0]", "invalid type: floating point `2.0`, expected an unsigned size"},
        {"v = [-5]", "invalid value: integer `-5`, expected an unsigned size"},
        {"v = [\"5\"]", "invalid type: string \"5\", expected an unsigned size"},
        {"v = 5", "invalid type: integer `5`, expected a sequence"},
        {"v = {a = 1}", "invalid type: map, expected a sequence"},
    };
    for (const Case& c : usize) EXPECT_EQ(message_of<List<USize>>(c.fragment), c.message) << c.fragment;
    // 9223372036854775807 is 2^63 - 1, the largest integer the TOML reader yields, so a size can
    // never be read beyond it.
    EXPECT_EQ(read_v<List<USize>>("v = [0, 9223372036854775807]")[1], std::size_t{9223372036854775807u});

    // 4294967295 is 2^32 - 1 and the last index that fits. One more must be refused; narrowing it
    // without a check would turn it into 0, a valid index of another point.
    EXPECT_EQ(read_v<Array3<U32>>("v = [0, 4294967295, 7]")[1], 4294967295u);
    EXPECT_EQ(message_of<Array3<U32>>("v = [0, 1, 4294967296]"),
              "invalid value: integer `4294967296`, expected an unsigned 32-bit integer");
    EXPECT_EQ(message_of<Array3<U32>>("v = [0, 1, -1]"),
              "invalid value: integer `-1`, expected an unsigned 32-bit integer");
    // Arrays of three equal values and tuples differ in their wording only; both take the first
    // elements they need and refuse when there are too few.
    EXPECT_EQ(message_of<Array3<Double>>("v = [0.0, 1.0]"), "invalid length 2, expected an array of length 3");
    EXPECT_EQ(message_of<Array3<Double>>("v = 1"), "invalid type: integer `1`, expected an array of length 3");
    EXPECT_EQ(message_of<Triple<USize>>("v = [0, 1]"), "invalid length 2, expected a tuple of size 3");
    EXPECT_EQ(message_of<Pair<Double>>("v = [0.0]"), "invalid length 1, expected a tuple of size 2");
    EXPECT_EQ(message_of<Pair<Double>>("v = {}"), "invalid type: map, expected a tuple of size 2");
    EXPECT_EQ(read_v<Pair<Double>>("v = [0.0, 1, 2.0]"), (std::pair<double, double>{0.0, 1.0}));
    EXPECT_EQ(message_of<Double>("v = true"), "invalid type: boolean `true`, expected a double");
    // The integer is 2^53 + 1, halfway between two doubles, and rounds to the one with the even
    // significand, 2^53. An integer given for a double is thus accepted even if it cannot be held
    // exactly.
    EXPECT_EQ(read_v<Double>("v = 9007199254740993"), 9007199254740992.0); // nearest double
    EXPECT_EQ(message_of<Flag>("v = 1"), "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(message_of<Text>("v = [1]"), "invalid type: sequence, expected a string");
    EXPECT_EQ(message_of<Text>("v = 1979-05-27"), "invalid type: datetime, expected a string");
    // In a literal string the backslash is an ordinary character, so the result holds a backslash
    // and an `n`, not a line break.
    EXPECT_EQ(read_v<Text>("v = '''raw\\n'''"), "raw\\n");
}

TEST(ValueKinds, ElementErrorsPointAtTheElement) {
    const ReadError error = failure_of<List<Triple<USize>>>("v = [[0, 1, 2], [0, -1, 2]]");
    EXPECT_EQ(error.message, "invalid value: integer `-1`, expected an unsigned size");
    ASSERT_TRUE(error.position);
    // A refused number in a list is marked itself, at column 21, unlike a sampled quantity, whose
    // refusal is moved to the enclosing array.
    EXPECT_EQ(error.position->column, 21u);
}

// ---------------------------------------------------------------------------------------------------------
// Large numeric arrays are read beside the TOML reader: the result and every report must be those of the
// TOML reader alone.

// Reads `text` through the TOML reader only, reporting as read_document does.
template <class Top>
std::string plain_failure(const std::string& text, Top* result = nullptr) {
    // This is the yardstick for the tests that follow: parse the uncut text, convert the table,
    // and phrase failures as read_document phrases them. If the wording or the positions there
    // change on purpose, this function has to change with them.
    try {
        const toml::table root = toml::parse(text);
        Top top = from_table<Top>(root);
        // Written only after the whole conversion has succeeded, so on failure the caller's object
        // stays as it was.
        if (result) *result = std::move(top);
    } catch (const toml::parse_error& failure) {
        // A key written twice is named in the reading's own words, whether the text was cut or not.
        const toml::source_position& at = failure.source().begin;
        // Tried before the general case: if the reader's words tell of a repeated key, the report
        // uses the name and position found by scanning the text; for other syntax errors nothing
        // is returned and the reader's own description is shown.
        if (const auto duplicate = find_duplicate_key(text, failure.description(), at.line, at.column))
            return error_text(ReadError{duplicate->message, duplicate->at, {}}, text);
        return error_text(ReadError{std::string(failure.description()), plain_source().span(failure.source()), {}},
                          text);
    } catch (const ReadFailure& failure) {
        return error_text(failure.error, text);
    }
    return "";
}

// The counterpart of plain_failure with the same parameters and results, so a test can compare the
// two strings directly.
template <class Top>
std::string fast_failure(const std::string& text, Top* result = nullptr) {
    try {
        Top top = read_document<Top>(text);
        if (result) *result = std::move(top);
    } catch (const ReadFailure& failure) {
        return error_text(failure.error, text);
    }
    return "";
}

// A strip mesh of 2n triangles written in varied number forms, comments and line breaks; the first corner of
// triangle pair `inject_at` is written as `injected` to make a fault or an unusual form.
std::string strip_mesh(std::size_t n, const std::string& newline = "\n", std::size_t inject_at = SIZE_MAX,
                       const std::string& injected = "") {
    // The mesh goes last in the document because its arrays are what the tests alter. Calling it
    // with "\r\n" changes only the lines of the geometry section; the constants before it keep
    // their own line ends.
    std::string t = kOptions + kMaterial + kParticles + "[geometry_input]" + newline + "length_unit = \"NM\"" + newline;
    t += "triangles = [ # corners" + newline;
    for (std::size_t i = 0; i < n; ++i) {
        // Points come in pairs: 2i at height 0 and 2i + 1 at height 12.5. Each step joins the
        // pairs i and i + 1 by two triangles; for i = 1 these are 2, 3, 5 and 2, 5, 4. The highest
        // index used is 2n + 1, which is why the points below need n + 1 pairs.
        const std::size_t a = 2 * i;
        // The default of inject_at is SIZE_MAX, which i never reaches, so without that argument
        // the mesh is whole.
        const std::string first = i == inject_at ? injected : std::to_string(a);
        t += "  [" + first + ", " + std::to_string(a + 1) + ", " + std::to_string(a + 3) + "],[" + std::to_string(a) +
             "," + std::to_string(a + 3) + " , +" + std::to_string(a + 2) + "]," + newline;
    }
    t += "]" + newline + "points = [";
    // Runs to n inclusive. The comment at the end of each line holds a character of two bytes, so
    // byte and character positions drift apart inside the array.
    for (std::size_t i = 0; i <= n; ++i)
        t += "[" + std::to_string(i) + ".5e0, -0.0], [" + std::to_string(i) + ", 1.25E+1], # p \xc3\x85" + newline;
    t += "]" + newline + "\"boundary\" = [0, 1, " + std::to_string(2 * n + 1) + ", " + std::to_string(2 * n) + "]" +
         newline;
    t += "simulation_boundary_points = [[-1, -1], [1e6, -1], [1e6, 13], [-1, 13]]" + newline + "densities = [";
    // Two densities for each of the 2n triangles. The comma after the last element is allowed in
    // TOML and has to be accepted by the separate number reading too.
    for (std::size_t i = 0; i < 2 * n; ++i) t += "[49.94,0.125e-3],";
    t += "]" + newline + "electronic_stopping_correction_factors = [" + newline;
    for (std::size_t i = 0; i < 2 * n; ++i) t += "1.0, ";
    t += newline + "]" + newline + "energy_barrier_thickness = 3e-1" + newline;
    return t;
}

// Compares numbers with ==, so -0.0 and 0.0 count as equal; the sign of zero is checked apart, by
// the test that needs it.
void expect_same_mesh(const Mesh2DInput& a, const Mesh2DInput& b) {
    EXPECT_EQ(a.triangles, b.triangles);
    EXPECT_EQ(a.points, b.points);
    EXPECT_EQ(a.boundary, b.boundary);
    EXPECT_EQ(a.simulation_boundary_points, b.simulation_boundary_points);
    EXPECT_EQ(a.densities, b.densities);
    EXPECT_EQ(a.electronic_stopping_correction_factors, b.electronic_stopping_correction_factors);
    EXPECT_EQ(a.energy_barrier_thickness, b.energy_barrier_thickness);
}

TEST(LargeArrays, ReadExactlyAsTheTomlReaderReadsThem) {
    for (const std::string newline : {"\n", "\r\n"}) {
        // The four are the triangles, the points, the densities and the correction factors.
        // Without this check the comparison below could pass although nothing was cut and both
        // results came from the TOML reader.
        const std::string text = strip_mesh(200, newline);
        // Every large array is cut, also the one with characters beyond ASCII in its comments.
        ASSERT_EQ(cut_number_blocks(text, 256).blocks.size(), 4u);
        Input2D fast;
        Input2D plain;
        ASSERT_EQ(fast_failure(text, &fast), "");
        ASSERT_EQ(plain_failure(text, &plain), "");
        expect_same_mesh(fast.geometry_input, plain.geometry_input);
        EXPECT_EQ(fast.geometry_input.triangles.size(), 400u);
        // The second triangle was written as `[0,3 , +2]`, with a blank before the comma and a
        // plus sign.
        EXPECT_EQ(fast.geometry_input.triangles[1], (std::array<std::size_t, 3>{0, 3, 2}));
        EXPECT_EQ(fast.geometry_input.points[3], (std::pair<double, double>{1.0, 12.5}));
        // `-0.0` must keep its sign; comparing it with 0.0 would not reveal the loss.
        EXPECT_TRUE(std::signbit(fast.geometry_input.points[0].second));
    }
}

TEST(LargeArrays, UnusualFormsAndFaultsReportAsTheTomlReaderAlone) {
    // Most of these make the array fall back to the TOML reader; the rest are read beside it.
    const std::vector<std::string> forms = {
        "1_0", "0x10", "inf", "nan", "\"7\"", "1979-05-27", "{a = 1}", "-1", "2.0", "1e400", "5e-324", "012", "1.",
        ".5", "1e", "+", "- 1", "1__0", "99999999999999999999", "[]", "# c\n 7", "7 # \xc3\xa9\n", "\r7", "7\r\n",
        "-0", "+7", "9223372036854775807",
        // Beyond the TOML reader's length limits, and long but within them.
        "0." + std::string(130, '0') + "1", "1" + std::string(130, '0'), "0." + std::string(70, '0') + "1",
        // Comments: a control character, malformed UTF-8, a surrogate, and a character written in four bytes.
        "7 # \x01\n", "7 # \xff\n", "7 # \xed\xa0\x80\n", "7 # \xf0\x9f\x98\x80 \xc3\x85\n",
    };
    for (const std::string& form : forms) {
        const std::string text = strip_mesh(200, "\n", 100, form);
        Input2D fast;
        Input2D plain;
        const std::string fast_text = fast_failure(text, &fast);
        EXPECT_EQ(fast_text, plain_failure(text, &plain)) << form;
        // The results are only filled in when the text reads; as the reports were just found
        // equal, an empty one means that both meshes are there.
        if (fast_text.empty()) expect_same_mesh(fast.geometry_input, plain.geometry_input);
    }
}

TEST(LargeArrays, PositionsAfterACutArrayAreThoseOfTheOriginalText) {
    // A binding error on the line that closes a cut array, one on a later line, and a syntax error there.
    const std::string base = strip_mesh(200);
    // In these the fault lies on or after the closing line of an array that was taken out of the
    // text, so positions found in the shortened text have to be mapped back. A slip in that
    // mapping shows as a different line, column or excerpt.
    const std::vector<std::string> texts = {
        replace_first(base, "\n]\npoints", "\n], bad = 1\npoints"),
        replace_first(base, "energy_barrier_thickness = 3e-1", "energy_barrier_thickness = \"thick\""),
        replace_first(base, "energy_barrier_thickness = 3e-1", "energy_barrier_thickness = 3e-1 3"),
        replace_first(base, "\"boundary\" = [0, 1", "\"boundary\" = [0, -1"),
        replace_first(base, "energy_barrier_thickness = 3e-1", "energy_barrier_thickness = 3e-1\n\"points\" = 1"),
        // Many short arrays on one long line, before a fault at its end.
        replace_first(base, "energy_barrier_thickness = 3e-1", [] {
            std::string line = "energy_barrier_thickness = 3e-1\n";
            for (int i = 0; i < 2000; ++i) line += "a=[1] ";
            return line + "\xc3\xa9";
        }()),
    };
    for (const std::string& text : texts) {
        const std::string report = fast_failure<Input2D>(text);
        // Makes sure that each text is refused, and with a position; two empty reports would be
        // equal as well.
        EXPECT_TRUE(report.starts_with("TOML parse error at line")) << report;
        EXPECT_EQ(report, plain_failure<Input2D>(text));
    }
    // texts[4] writes the cut array's own key a second time. The key must therefore still be known
    // to the shortened text, or the repetition would go unnoticed.
    EXPECT_TRUE(fast_failure<Input2D>(texts[4]).ends_with("\nduplicate key `points` in table `geometry_input`"));
    // A warning after the cut arrays names the key's line in the original text.
    const std::string stray = replace_first(base, "energy_barrier_thickness", "stray = 1\nenergy_barrier_thickness");
    // One more than the number of line feeds before the key, counted in the uncut text.
    const std::size_t line = 1 + std::count(stray.begin(), stray.begin() + stray.find("stray"), '\n');
    EXPECT_EQ(warnings_of<Input2D>(stray).first,
              std::vector<std::string>{"Input warning: unknown key `stray` in [geometry_input] at line " +
                                       std::to_string(line) + " is ignored."});
    // Characters wider than a byte before the array on its first line; a fault inside the cut array.
    const std::string wide =
        replace_first(replace_first(base, "triangles = [ # corners", "\"tri\xc3\xa4ngles\" = 1\ntriangles = ["),
                      "[2, 3, 5]", "[2, 3, -5]");
    // The -5 sits in the second pair of triangles, within the cut array. Above it stands a line
    // with a key of a two-byte character, which would shift the mapping if bytes were counted as
    // characters.
    const std::string report = fast_failure<Input2D>(wide);
    EXPECT_NE(report.find("integer `-5`"), std::string::npos) << report;
    EXPECT_EQ(report, plain_failure<Input2D>(wide));
    // A fault on the line where the cut array begins.
    const std::string first_line = replace_first(base, "triangles = [ # corners", "triangles = [[0, -1, 3], # corners");
    // The row with the fault shares its line with the opening bracket, so its column also depends
    // on the text in front of the array. The assertion makes sure the array is really cut.
    ASSERT_FALSE(cut_number_blocks(first_line, 256).blocks.empty());
    const std::string first = fast_failure<Input2D>(first_line);
    EXPECT_NE(first.find("integer `-1`"), std::string::npos) << first;
    EXPECT_EQ(first, plain_failure<Input2D>(first_line));
}

TEST(LargeArrays, AByteOrderMarkIsNoColumn) {
    // The cut array stands on the first line, behind the mark; its fault must be found where the reader puts it.
    std::string values;
    // A hundred numbers from 0 to 99, long enough for the array to count as large.
    for (int i = 0; i < 100; ++i) values += std::to_string(i) + ", ";
    const std::string text = "\xEF\xBB\xBFgeometry_input.densities = [" + values + "-1.5, true]\n" + kOptions +
                             kMaterial + kParticles;
    const std::string good = "\xEF\xBB\xBFgeometry_input = {length_unit = \"M\", densities = [" + values +
                             "1], electronic_stopping_correction_factor = 1}\n" + kOptions + kMaterial + kParticles;
    const std::string cut = "\xEF\xBB\xBFgeometry_input.densities = [" + values + "7]\n" +
                            "geometry_input.length_unit = 5\n" + kOptions + kMaterial + kParticles;
    ASSERT_FALSE(cut_number_blocks(cut, 256).blocks.empty());
    // The first text has its fault inside the array, where `true` stands among numbers; the second
    // reads without error; the third fails on the line after the array.
    for (const std::string& t : {text, good, cut}) EXPECT_EQ(fast_failure<Input0D>(t), plain_failure<Input0D>(t));
    Input0D fast;
    ASSERT_EQ(fast_failure<Input0D>(replace_first(cut, "length_unit = 5", "length_unit = \"M\"\n"
                                                    "geometry_input.electronic_stopping_correction_factor = 1"),
                                     &fast),
              "");
    // The hundred values and the closing 7 are all there, so the cut array is put back in full
    // behind the mark.
    EXPECT_EQ(fast.geometry_input.densities.size(), 101u);
}

TEST(LargeArrays, TextThatOnlyLooksLikeAnArrayIsLeftAlone) {
    // Arrays inside strings, comments and inline tables are not values of a key of a section.
    std::string filler;
    for (int i = 0; i < 100; ++i) filler += std::to_string(i) + ", ";
    const std::string text = kOptions + "note = \"\"\"\nx = [" + filler + "]\n\"\"\"\nraw = '''y = [" + filler +
                             "]'''\n# z = [" + filler + "]\ninline = {w = [" + filler + "]}\n" + kMaterial +
                             kParticles + kMesh0D;
    // The arrays stand under unknown keys of [options], which are passed over, so the document
    // reads.
    EXPECT_EQ(fast_failure<Input0D>(text), "");
    const NumberBlocks blocks = cut_number_blocks(text, 256);
    EXPECT_TRUE(blocks.blocks.empty());
    // With nothing to cut the text must come back byte for byte. An array cut out of a string or a
    // comment would change a value or shift what follows.
    EXPECT_EQ(blocks.text, text);
}

// ---------------------------------------------------------------------------------------------------------
// Keys of too many parts are refused before the TOML reader, whose stack they would overflow, sees them.

// `parts` copies of `part` joined by `dot`.
std::string dotted(std::size_t parts, const std::string& part = "a", const std::string& dot = ".") {
    // dotted(3) gives `a.a.a`. With the default part and dot, n parts take 2n - 1 characters, and
    // part k begins at character 2k - 1, so the 257th begins at 513.
    std::string key = part;
    for (std::size_t i = 1; i < parts; ++i) key += dot + part;
    return key;
}

std::string too_deep(std::size_t parts) {
    return "key of " + std::to_string(parts) + " parts; keys and table headers may have at most 256 parts";
}

TEST(DeepKeys, KeysAndHeadersOfMoreThan256PartsAreRefusedAtTheFirstPartBeyond) {
    struct Case {
        std::string what, text, message;
        std::size_t line = 0, column = 0; // of the part beyond the limit
    };
    const std::string read_on = "missing field `options`"; // the scan let the text through
    const std::string deep = dotted(300);
    // Columns follow from that 513: one bracket in front makes 514, two make 515, and the 12
    // characters of `v = {w = 1, ` make 525. The count in the message is the full number of parts,
    // 300 in the section case, while the position is that of the 257th. The limit holds for a
    // header and a key separately, so 256 under 256 passes.
    const std::vector<Case> cases = {
        {"a header at the limit and a key at the limit under it", "[" + dotted(256) + "]\n" + dotted(256) + " = 1\n",
         read_on},
        {"a header", "[" + dotted(257) + "]\n", too_deep(257), 1, 514},
        {"a header of an array of tables", "[[" + dotted(257) + "]]\n", too_deep(257), 1, 515},
        {"a dotted key in a section", "[options]\nx." + dotted(299) + " = 1\n", too_deep(300), 2, 513},
        {"a key inside an inline table", "v = {w = 1, " + dotted(257) + " = 1}\n", too_deep(257), 1, 525},
        {"blanks around the dots", "[ " + dotted(257, "a", " . ") + " ]\n", too_deep(257), 1, 3 + 4 * 256},
        {"quoted parts", dotted(257, "\"a\"") + " = 1\n", too_deep(257), 1, 1 + 4 * 256},
        {"dots inside quoted parts", "\"" + deep + "\".'" + deep + "' = 1\n", read_on},
        {"dots inside strings and comments",
         "s = \"" + deep + "\"\nl = '" + deep + "'\n# " + deep + "\nm = \"\"\"\n\\\"\"\" " + deep + "\n\"\"\"\n" +
             "n = '''\\\n" + deep + "'''\n",
         read_on},
        {"after multi-line strings with escaped and closing quotes",
         "m = \"\"\"a \\\"\"\" b\"\"\"\"\"\nn = '''c\\'''\n" + dotted(257) + " = 1\n", too_deep(257), 3, 513},
        {"behind a byte order mark", "\xEF\xBB\xBF[" + dotted(257) + "]\n", too_deep(257), 1, 514},
    };
    for (const Case& c : cases) {
        try {
            read_document<Input0D>(c.text);
            ADD_FAILURE() << c.what;
        } catch (const ReadFailure& failure) {
            EXPECT_EQ(failure.error.message, c.message) << c.what;
            if (c.line == 0) continue;
            ASSERT_TRUE(failure.error.position) << c.what;
            EXPECT_EQ(failure.error.position->line, c.line) << c.what;
            EXPECT_EQ(failure.error.position->column, c.column) << c.what;
        }
    }
}

TEST(DeepKeys, PositionsAfterACutArrayAreThoseOfTheOriginalText) {
    const std::string text = replace_first(strip_mesh(200), "\n]\npoints", "\n], " + dotted(257) + " = 1\npoints");
    ASSERT_FALSE(cut_number_blocks(text, 256).blocks.empty());
    // Looks for the bracket that closes the triangles followed by the long key, and counts the
    // lines before it in the original text.
    const std::size_t line = 1 + std::count(text.begin(), text.begin() + text.find("], a.a"), '\n');
    const std::string report = fast_failure<Input2D>(text);
    // Three characters, `], `, stand before the key, so its 257th part is at 3 + 513 = 516. The
    // comma after the array is a syntax error as well, but the limit is checked before the text
    // reaches the TOML reader.
    EXPECT_TRUE(report.starts_with("TOML parse error at line " + std::to_string(line) + ", column 516\n")) << report;
    EXPECT_TRUE(report.ends_with("\n" + too_deep(257))) << report;
}

// ---------------------------------------------------------------------------------------------------------
// Whole documents: the example input of every geometry type reads.

std::string example(const std::string& name) {
    // A file that cannot be opened gives an empty string rather than an error; callers have to
    // check for that.
    std::ifstream file(std::string(CORVANE_EXAMPLES) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

template <class Top>
void expect_example_reads(const std::string& name) {
    const std::string text = example(name);
    // In a helper ASSERT leaves only the helper, so the other examples are still read when one is
    // absent.
    ASSERT_FALSE(text.empty()) << name;
    try {
        const Top top = read_document<Top>(text);
        EXPECT_FALSE(top.options.name.empty());
        EXPECT_FALSE(top.particle_parameters.N.empty());
        EXPECT_FALSE(top.material_parameters.Z.empty());
    } catch (const ReadFailure& failure) {
        ADD_FAILURE() << name << ":\n" << error_text(failure.error, text);
    }
}

TEST(WholeDocuments, EveryExampleReads) {
    // One call for each input type, since the type, and not the document, decides how the geometry
    // table is read.
    expect_example_reads<Input0D>("argon_on_copper_0d.toml");
    expect_example_reads<Input1D>("helium_on_tungsten_1d.toml");
    expect_example_reads<Input2D>("boron_into_silicon_2d.toml");
    expect_example_reads<InputHomogeneous2D>("hydrogen_on_nickel_homogeneous2d.toml");
    expect_example_reads<InputSphere>("argon_on_gold_sphere.toml");
    expect_example_reads<InputSolvarBall>("argon_on_gold_ball.toml");
    expect_example_reads<InputSolvarTriMesh>("helium_on_tungsten_trimesh.toml");
}

TEST(WholeDocuments, ExampleValuesArriveInTheirFields) {
    const Input0D input = read_document<Input0D>(example("argon_on_copper_0d.toml"));
    EXPECT_EQ(input.particle_parameters.Z, std::vector<double>{18.0});
    EXPECT_EQ(input.material_parameters.Z, std::vector<double>{29.0});
    // The unit is kept as the text of the file; reading does not turn it into a factor.
    EXPECT_EQ(input.geometry_input.length_unit, "ANGSTROM");
}

// ---------------------------------------------------------------------------------------------------------
// The warnings of the reading as the program shows them.

TEST(InputText, WarningsGoToStandardErrorBeforeTheRunStarts) {
    const std::string document =
        kOptions + kMaterial + kParticles + replace_first(kMesh0D, "densities", "radius = 5\ndensities");
    const std::string warning = "Input warning: unknown key `radius` in [geometry_input] at line 25 is ignored; it "
                                "fits the geometry input of SPHERE or BALL.\n";
    // Through input assembly: once, and also when a refusal follows.
    const std::string refused = replace_first(document, "correction_factor = 1.0", "correction_factor = \"one\"");
    for (const std::string& content : {document, refused}) {
        const TempFile file(content);
        ::testing::internal::CaptureStderr();
        const std::string report = refusal_of_file(file.path());
        // The whole captured text is compared, so a second copy of the warning or any other output
        // on standard error would fail.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), warning);
        // The report must be empty exactly for the good document; a refusal of it and an
        // acceptance of the other both fail here.
        EXPECT_EQ(report.empty(), content == document) << report;
    }
    // Through the program: ahead of the first line of the run, which ends well.
    const TempFile file(document);
    // The program runs inside the temporary directory, so what it writes lands there. Standard
    // output and standard error go to one file, which is what lets the test see their order.
    const std::string command = "cd '" + file.directory().string() + "' && '" + CORVANE_EXE +
                                "' 0D input.toml > console.txt 2>&1";
    const int status = std::system(command.c_str());
    // The exit code may only be taken from the status if the process ended by itself, so this is
    // asserted before WEXITSTATUS is used.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream console(file.directory() / "console.txt");
    std::string first, second;
    std::getline(console, first);
    std::getline(console, second);
    // getline drops the line feed, which is put back because the expected warning ends with one.
    EXPECT_EQ(first + "\n", warning);
    EXPECT_EQ(second, "Processing 10 ions...");
}

} // namespace
} // namespace corvane::binding
