/*
 * Exercises the assembly of a run's input from a TOML file, from opening and parsing through unit
 * conversion and consistency checks to the sampled ions. The usual path is a default Document with
 * a few keys changed, rendered by text(), written to a temporary directory by InputFile and read
 * by input::input for one geometry type. On that path refusal() turns a thrown Error into text,
 * while accepted() hands back the assembled RunInput. Tables of cases pair a change with the
 * expected message, and rows holding two faults at once pin which check comes first. Many texts
 * are compared character for character and many numbers with exact equality, so a reworded message
 * or a reordered multiplication shows up here as a failure.
 */
#include "input/input.h"

#include "core/error.h"
#include "core/format.h"
#include "core/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// These factors convert expected values to SI by the same single multiplication the tests assume
// of the reader, for example 25 * kEV for an Ed of 25 in EV. The comparisons use EXPECT_EQ, so the
// digits must match the reader's own factors exactly; a value rounded differently in its last
// place would fail.
constexpr double kEV = 1.602176634e-19;
constexpr double kAMU = 1.6605390666e-27;

// An input document as four sections of key = value lines; tests set or remove single keys.
struct Document {
    using Section = std::vector<std::pair<std::string, std::string>>;
    // Values are raw TOML text, so a string carries its own quotes inside the C++ literal and a
    // number does not. The name run_ matters beyond this section: refusal() looks for
    // run_reflected.output, which is this prefix with an output suffix, so changing the name here
    // would leave that check looking at nothing.
    Section options = {{"name", "\"run_\""}};
    // One target species: the five lists hold one entry each. A test that needs more species has
    // to lengthen them together, which species() does, because lists of unequal length are
    // refused.
    Section material = {{"energy_unit", "\"EV\""}, {"mass_unit", "\"AMU\""}, {"Eb", "[0.0]"},  {"Es", "[3.52]"},
                        {"Ec", "[1.0]"},         {"Z", "[29]"},           {"m", "[63.546]"}};
    Section particles = {{"length_unit", "\"ANGSTROM\""}, {"energy_unit", "\"EV\""}, {"mass_unit", "\"AMU\""},
                         {"N", "[3]"},                   {"m", "[39.948]"},        {"Z", "[18]"},
                         {"E", "[1000.0]"},              {"Ec", "[1.0]"},          {"Es", "[0.0]"},
                         {"pos", "[[-10.0, 0.0, 0.0]]"}, {"dir", "[[1.0, 0.0, 0.0]]"}};
    // These are the keys a 0D target needs. Other geometry types need further or differently
    // nested keys, so their tests replace this whole section instead of setting single keys in it.
    Section geometry = {{"length_unit", "\"ANGSTROM\""},
                        {"densities", "[0.0847]"},
                        {"electronic_stopping_correction_factor", "1.0"}};

    static void set(Section& section, const std::string& key, const std::string& value) {
        for (auto& entry : section)
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        // Reached when no entry matched, so a key set through this method appears once in its
        // section; a second entry of the same name would be a TOML error and hide the failure
        // under test.
        section.emplace_back(key, value);
    }
    static void erase(Section& section, const std::string& key) {
        std::erase_if(section, [&](const auto& entry) { return entry.first == key; });
    }

    // Renders the sections in a fixed order, each as a header followed by its keys in stored
    // order. A section without entries still gets its header. Values are copied unchecked, which
    // lets tests inject malformed numbers, control characters or wrongly nested lists.
    std::string text() const {
        std::string t;
        // The table holds pointers to the members, so the sections are not copied, and the names
        // are the table headers the reader expects, which differ from the member names.
        const std::pair<const char*, const Section*> sections[] = {
            {"options", &options}, {"material_parameters", &material}, {"particle_parameters", &particles},
            {"geometry_input", &geometry}};
        for (const auto& [name, section] : sections) {
            t += std::string("[") + name + "]\n";
            for (const auto& [key, value] : *section) t += key + " = " + value + "\n";
        }
        return t;
    }
};

// A fresh directory holding one input file; on leaving, checks that nothing else was written there.
class InputFile {
public:
    // Creates the directory first and then the file in it, so that files() starts at exactly one.
    // The file is written in binary mode, which keeps invalid UTF-8 and embedded NUL bytes as they
    // were given.
    explicit InputFile(const std::string& content, const std::string& name = "input.toml") {
        std::string pattern = (fs::temp_directory_path() / "corvane_input_XXXXXX").string();
        // mkdtemp overwrites the six X characters in the buffer it is given, hence the mutable
        // data() of a local string, which afterwards holds the real directory name. A failure
        // throws std::runtime_error and not Error, so refusal() cannot mistake it for a refused
        // input.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
        directory_ = pattern;
        path_ = (directory_ / name).string();
        // The stream is a temporary, destroyed at the end of this statement, so the content is
        // flushed and the file closed before anyone reads the path.
        std::ofstream(path_, std::ios::binary) << content;
    }
    // Removes the directory with everything in it, so the object has to outlive the call that
    // reads path(). The callers keep it as a local variable for that reason.
    ~InputFile() { fs::remove_all(directory_); }
    const std::string& path() const { return path_; }
    // Counts directory entries by walking from the first to the default-constructed end iterator.
    // A result of 1 means that the input file is still alone; the cast makes it comparable with
    // the unsigned literal in refusal().
    std::size_t files() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()));
    }

private:
    fs::path directory_;
    std::string path_;
};

// The report of the refusal of `content` read for geometry G, or "" when it is accepted.
template <class G>
std::string refusal(const std::string& content) {
    // Constructed outside the try block, so trouble with the temporary directory leaves the
    // function as an exception and is not reported as a refusal. It is still alive when the
    // entries are counted below.
    InputFile file(content);
    std::string report;
    try {
        // The assembled input is dropped, since this function is about the refusal alone.
        // Exceptions other than Error are not caught and fail the running test.
        input::input<G>(file.path());
    } catch (const Error& error) {
        // A bare error is its message; one with contexts is rendered as a whole chain, outer text
        // first, then a blank line, "Caused by:" and the cause. That is why expected texts for
        // parse failures contain "\n\nCaused by:\n" while those of the plain checks do not.
        report = error.contexts().empty() ? error.message() : error.report();
    }
    // Both checks run whether the content was refused or accepted: assembling must leave no file
    // beside the input, and none under the default name prefix in the working directory. They are
    // non-fatal, so the report is still returned for the caller to compare.
    EXPECT_EQ(file.files(), 1u) << "input assembly wrote a file";
    EXPECT_FALSE(fs::exists("run_reflected.output"));
    return report;
}

// Counterpart of refusal() for content that must pass. An Error is deliberately left uncaught, so
// an unexpected refusal fails the test at once instead of handing back a half-built result. The
// result is returned by value and stays usable after the temporary directory has been removed.
template <class G>
RunInput<G> accepted(const std::string& content) {
    InputFile file(content);
    return input::input<G>(file.path());
}

// One row of a check table. The change edits a default Document, so a row states nothing but its
// difference from an accepted input, and what labels the row in a failure, where the bare message
// would not tell which case it was.
struct Case {
    std::string what;
    std::function<void(Document&)> change;
    std::string message; // "" when the file is accepted
};

// Runs each row on a new Document, so no change leaks into the next row, and reads it as a 0D
// input. The comparison covers the full report, with "" standing for acceptance, and is non-fatal,
// so one failing row does not hide the rows after it.
void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Document document;
        c.change(document);
        EXPECT_EQ(refusal<Mesh0D>(document.text()), c.message) << c.what;
    }
}

// Square model tables of size n for every pair of indices.
void square_tables(Document& d, int n) {
    std::string row = "[";
    // Builds the pattern row with a placeholder per cell, for n = 2 ["X", "X"]. The quotes belong
    // to the pattern, so table() receives the bare model name.
    for (int j = 0; j < n; ++j) row += std::string(j ? ", " : "") + "\"X\"";
    row += "]";
    auto table = [&](const std::string& cell) {
        std::string rows = "[";
        for (int i = 0; i < n; ++i) {
            std::string r = row;
            // The search restarts from the beginning of the row after each replacement, so it ends
            // only if the inserted name contains no X itself. KR_C, MENDENHALL_WELLER and
            // DEFAULTNEWTON meet that; a name with an X would loop without end.
            for (std::size_t at; (at = r.find("X")) != std::string::npos;) r.replace(at, 1, cell);
            rows += (i ? ", " : "") + r;
        }
        return rows + "]";
    };
    Document::set(d.options, "interaction_potential", table("KR_C"));
    Document::set(d.options, "scattering_integral", table("MENDENHALL_WELLER"));
    Document::set(d.options, "root_finder", table("DEFAULTNEWTON"));
}

// Material and particle input of `count` species each.
void species(Document& d, int count) {
    auto list = [&](const std::string& value) {
        std::string l = "[";
        for (int i = 0; i < count; ++i) l += (i ? ", " : "") + value;
        return l + "]";
    };
    for (const char* key : {"Eb", "Es", "Ec", "Z", "m"}) Document::set(d.material, key, list("1.0"));
    Document::set(d.geometry, "densities", list("0.02"));
    for (const char* key : {"N", "m", "Z", "E", "Ec", "Es"}) Document::set(d.particles, key, list("1"));
    // Overrides the 1 that the loop above has just stored for E, so the ions get 1000 in the
    // particle energy unit.
    Document::set(d.particles, "E", list("1000"));
    Document::set(d.particles, "pos", list("[-10, 0, 0]"));
    Document::set(d.particles, "dir", list("[1, 0, 0]"));
}

// ---------------------------------------------------------------------------------------------------------
// Reading the file.

TEST(InputFile, OpenReadAndParseFailures) {
    // A path whose directories do not exist fails on opening, so InputFile is not involved here.
    const std::string missing = "/nonexistent/corvane/input.toml";
    try {
        input::input<Mesh0D>(missing);
        // Without this line, a call that returned normally would skip the catch block and the test
        // would pass without having checked anything.
        ADD_FAILURE() << "a missing file was read";
    } catch (const Error& error) {
        // The context carries the path, and the reason given by the operating system follows it.
        // Error number 2 is ENOENT, no such file or directory; only that number is looked for, so
        // the wording around it may differ.
        EXPECT_TRUE(error.report().starts_with("Input errror: could not open input file " + missing + ".: "))
            << error.report();
        EXPECT_NE(error.message().find("os error 2"), std::string::npos) << error.message();
    }
    // The bytes FF and FE occur nowhere in valid UTF-8. They are put in a TOML comment after a
    // complete valid document, so nothing but the encoding can be the reason for the refusal.
    const std::string not_utf8 = refusal<Mesh0D>(Document().text() + "# \xff\xfe\n");
    EXPECT_TRUE(not_utf8.starts_with("Could not convert TOML file to string.\n\nCaused by:\n")) << not_utf8;
    // ED A0 80 is the three-byte form of the surrogate U+D800, and C0 AF on the next line is a
    // two-byte form of the slash. Both have the bit pattern of UTF-8 sequences and are
    // nevertheless forbidden, so a decoder that looks only at lead and continuation bytes would
    // let them through.
    EXPECT_TRUE(refusal<Mesh0D>("# \xed\xa0\x80 surrogate\n").starts_with("Could not convert TOML file to string."));
    EXPECT_TRUE(refusal<Mesh0D>("# \xc0\xaf overlong\n").starts_with("Could not convert TOML file to string."));

    const std::string syntax = refusal<Mesh0D>("[options\nname = 1\n");
    EXPECT_NE(syntax.find("\n\nCaused by:\nTOML parse error at line 1, column "), std::string::npos) << syntax;
}

TEST(InputFile, EachGeometryTypeHasItsOwnParseFailureText) {
    // The three texts say the same and differ only in where the line breaks and how it is
    // indented. They are kept apart because each geometry type has its own, and the comparisons
    // below would notice if two were merged.
    const std::string a = "Could not parse TOML file. Be sure you are using the correct input file mode (e.g., "
                          "./Corvane SPHERE sphere.toml or Corvane.exe 0D mesh_0d.toml).";
    const std::string b = "Could not parse TOML file. Be sure you are using the correct input file mode (e.g.,\n"
                          "            ./Corvane SPHERE sphere.toml or Corvane.exe 0D mesh_0d.toml).";
    const std::string c = "Could not parse TOML file. Be sure you are using the correct input file mode\n"
                          "            (e.g., ./Corvane SPHERE sphere.toml or Corvane.exe 0D mesh_0d.toml).";
    const std::string cause = "\n\nCaused by:\nmissing field `options`\n";
    // An empty file parses as TOML but has no tables, so the first required one, options, is
    // reported missing. The same cause under every type isolates the heading as the one thing that
    // varies.
    EXPECT_EQ(refusal<Mesh0D>(""), c + cause);
    EXPECT_EQ(refusal<Mesh1D>(""), a + cause);
    EXPECT_EQ(refusal<Mesh2D>(""), b + cause);
    EXPECT_EQ(refusal<HomogeneousMesh2D>(""), b + cause);
    EXPECT_EQ(refusal<Sphere>(""), a + cause);
    EXPECT_EQ(refusal<SolvarBall>(""), a + cause);
    EXPECT_EQ(refusal<SolvarTriMesh>(""), a + cause);

    // A 1D document read as 2D lacks the mesh keys; a 0D reading of a sphere document passes over `radius`.
    Document one_d;
    // Replaces the whole geometry section, so none of the 0D keys remain. The text is well-formed
    // for a 1D target, and the 2D reading fails at the first mesh key it does not find, triangles.
    one_d.geometry = {{"length_unit", "\"NM\""},
                      {"layer_thicknesses", "[10.0]"},
                      {"densities", "[[85.0]]"},
                      {"electronic_stopping_correction_factors", "[1.0]"}};
    const std::string as_2d = refusal<Mesh2D>(one_d.text());
    EXPECT_TRUE(as_2d.starts_with(b + "\n\nCaused by:\nTOML parse error at line ")) << as_2d;
    EXPECT_TRUE(as_2d.ends_with("\nmissing field `triangles`\n")) << as_2d;
    Document sphere;
    Document::set(sphere.geometry, "radius", "50.0");
    EXPECT_EQ(refusal<Mesh0D>(sphere.text()), "");
}

// ---------------------------------------------------------------------------------------------------------
// Material and geometry come first.

TEST(InputMaterial, UnitAndGeometryFailuresComeBeforeEveryCheck) {
    // The rows pair a unit or geometry fault with a bad thread count or a second bad unit. In each
    // the earlier stage must win: energy unit before mass unit, and both units and geometry before
    // num_threads = 0. Moving the option checks ahead of the material would change the reported
    // message.
    const std::string energy = "Input errror: could nor parse energy unit ev. Use a valid float or one of EV, J, KEV, MEV";
    const std::vector<Case> cases = {
        {"lower-case energy unit", [](Document& d) { Document::set(d.material, "energy_unit", "\"ev\""); }, energy},
        {"both units bad",
         [](Document& d) {
             Document::set(d.material, "energy_unit", "\"ev\"");
             Document::set(d.material, "mass_unit", "\"amu\"");
         },
         energy},
        {"bad unit and no threads",
         [](Document& d) {
             Document::set(d.material, "energy_unit", "\"ev\"");
             Document::set(d.options, "num_threads", "0");
         },
         energy},
        {"numeric energy unit", [](Document& d) { Document::set(d.material, "energy_unit", "\"1.602176634e-19\""); },
         ""},
        {"empty densities", [](Document& d) { Document::set(d.geometry, "densities", "[]"); },
         "Input Error: density list empty."},
        {"geometry failure and no threads",
         [](Document& d) {
             Document::set(d.geometry, "densities", "[]");
             Document::set(d.options, "num_threads", "0");
         },
         "Input Error: density list empty."},
    };
    for (const Case& c : cases) {
        Document document;
        c.change(document);
        const std::string report = refusal<Mesh0D>(document.text());
        // The messages are compared as prefixes, since further text may follow the quoted part.
        // Every string starts with the empty string, so a row that expects acceptance needs a real
        // equality test or it could never fail.
        if (c.message.empty())
            EXPECT_EQ(report, "") << c.what;
        else
            EXPECT_TRUE(report.starts_with(c.message)) << c.what << ": " << report;
    }
    // Both faults lie in the geometry section: the length unit is converted before the densities
    // are looked at, so the unit is what gets reported.
    Document both;
    Document::set(both.geometry, "densities", "[]");
    Document::set(both.geometry, "length_unit", "\"nm\"");
    EXPECT_TRUE(refusal<Mesh0D>(both.text()).starts_with("Input errror: could nor parse length unit nm."));
}

// Checks which lists are widened to the number of species and how. A single Ed is repeated for all
// three species, whereas a single interaction_index is replaced by zeros. The index 2 used here
// would not even fit the default one-cell table, so acceptance shows that the value is dropped.
// Lists that already have three entries, such as m, are kept as given.
TEST(InputMaterial, MaterialIsInSIUnitsAndItsListsAreWidened) {
    Document d;
    species(d, 3);
    Document::set(d.material, "Ed", "[25.0]");
    Document::set(d.material, "interaction_index", "[2]");
    Document::set(d.material, "m", "[1.0, 2.0, 4.0]");
    const RunInput<Mesh0D> run = accepted<Mesh0D>(d.text());
    EXPECT_EQ(run.material.interaction_index(), (std::vector<std::size_t>{0, 0, 0})); // not repeated
    EXPECT_EQ(run.material.Ed(), (std::vector<double>{25 * kEV, 25 * kEV, 25 * kEV}));
    EXPECT_EQ(run.material.m(), (std::vector<double>{kAMU, 2 * kAMU, 4 * kAMU}));
    EXPECT_EQ(run.material.Ec()[0], kEV);
    // 0.02 per cubic ANGSTROM is divided by 1e-30, giving about 2e28 per cubic metre. The
    // parentheses spell out the order of multiplication, because another grouping may round
    // differently and the comparison is exact.
    EXPECT_EQ(run.material.geometry().composition.densities[0], 0.02 / ((1e-10 * 1e-10) * 1e-10));

    // Neither Ed nor interaction_index is given here, and each still comes back with one zero per
    // species, so later code can index them by species without asking whether the key was present.
    Document absent;
    species(absent, 3);
    const RunInput<Mesh0D> defaults = accepted<Mesh0D>(absent.text());
    EXPECT_EQ(defaults.material.interaction_index(), (std::vector<std::size_t>{0, 0, 0}));
    EXPECT_EQ(defaults.material.Ed(), (std::vector<double>{0.0, 0.0, 0.0}));

    Document kept;
    species(kept, 3);
    // The 2 x 2 tables are what makes index 1 valid. With the default table of one row, the list
    // [0, 1, 1] would be refused as out of range.
    square_tables(kept, 2);
    Document::set(kept.material, "interaction_index", "[0, 1, 1]");
    EXPECT_EQ(accepted<Mesh0D>(kept.text()).material.interaction_index(), (std::vector<std::size_t>{0, 1, 1}));
}

TEST(InputMaterial, ReturnedOptionsAreTheFilesWithDefaults) {
    Document d;
    Document::set(d.options, "num_threads", "3");
    Document::set(d.options, "track_trajectories", "true");
    const RunInput<Mesh0D> run = accepted<Mesh0D>(d.text());
    EXPECT_EQ(run.options.name, "run_");
    EXPECT_EQ(run.options.num_threads, 3u);
    EXPECT_TRUE(run.options.track_trajectories);
    EXPECT_EQ(run.options.write_buffer_size, 8192u);
    // An absent root_finder comes back as a table of one row and one cell. This is the one-row
    // default that the later checks set against a larger potential table.
    EXPECT_EQ(run.options.root_finder, PairwiseTable<Rootfinder>{{rootfinder::DEFAULTNEWTON{}}});
}

// ---------------------------------------------------------------------------------------------------------
// The consistency checks, one row per check, in their order.

TEST(InputChecks, ThreadsChunksAndMaterialLengths) {
    // The first row has both counts at zero and must name the threads, the second shows that the
    // chunks are checked as well. The other rows lengthen all lists to two species and then upset
    // one: three Z against two m, or one Es against two of the others.
    expect_cases({
        {"no threads and no chunks",
         [](Document& d) {
             Document::set(d.options, "num_threads", "0");
             Document::set(d.options, "num_chunks", "0");
         },
         "Input error: num_threads must be greater than zero."},
        {"no chunks", [](Document& d) { Document::set(d.options, "num_chunks", "0"); },
         "Input error: num_chunks must be greater than zero."},
        {"m of 2, Z of 3",
         [](Document& d) {
             species(d, 2);
             Document::set(d.material, "Z", "[1, 2, 3]");
         },
         "Input error: material input arrays of unequal length."},
        {"Es short",
         [](Document& d) {
             species(d, 2);
             Document::set(d.material, "Es", "[1]");
         },
         "Input error: material input arrays of unequal length."},
    });
}

TEST(InputChecks, TransportSwitches) {
    // Builds the change for a row from a list of option settings. The list is captured by value,
    // because the returned function is stored in the table and runs only after the braced list in
    // the row has gone.
    auto with = [](std::vector<std::pair<std::string, std::string>> settings) {
        return [settings](Document& d) {
            for (const auto& [key, value] : settings) Document::set(d.options, key, value);
        };
    };
    const std::string stopping = "Input error: High energy free flight paths used with low energy stoppping power. "
                                 "Change to INTERPOLATED.";
    const std::string free_flight =
        "Input error: Cannot use weak collisions with free flight paths. Set weak_collision_order = 0.";
    const std::string gaseous =
        "Input error: Cannot use weak collisions with gaseous mean free path model. Set weak_collision_order = 0.";
    // Three rules overlap, and the rows with several faults fix their order: stopping mode first,
    // then weak collisions with free flight paths, then weak collisions with the GASEOUS model.
    // The row that breaks all three reports the stopping mode; once INTERPOLATED is set, the same
    // settings report the free flight paths. Weak collisions remain allowed with the default model
    // and with THRESHOLD.
    expect_cases({
        {"high energy, default stopping", with({{"high_energy_free_flight_paths", "true"}}), stopping},
        {"high energy, interpolated",
         with({{"high_energy_free_flight_paths", "true"}, {"electronic_stopping_mode", "\"INTERPOLATED\""}}), ""},
        {"high energy, weak collisions",
         with({{"high_energy_free_flight_paths", "true"},
               {"electronic_stopping_mode", "\"INTERPOLATED\""},
               {"weak_collision_order", "1"}}),
         free_flight},
        {"high energy, weak collisions, gaseous",
         with({{"high_energy_free_flight_paths", "true"},
               {"electronic_stopping_mode", "\"INTERPOLATED\""},
               {"weak_collision_order", "1"},
               {"mean_free_path_model", "\"GASEOUS\""}}),
         free_flight},
        {"high energy, gaseous, local stopping",
         with({{"high_energy_free_flight_paths", "true"},
               {"weak_collision_order", "1"},
               {"mean_free_path_model", "\"GASEOUS\""}}),
         stopping},
        {"gaseous, weak collisions", with({{"mean_free_path_model", "\"GASEOUS\""}, {"weak_collision_order", "2"}}),
         gaseous},
        {"liquid, weak collisions", with({{"weak_collision_order", "2"}}), ""},
        {"threshold, weak collisions",
         with({{"mean_free_path_model", "{THRESHOLD = {density = 1e28}}"}, {"weak_collision_order", "2"}}), ""},
        {"gaseous, no weak collisions", with({{"mean_free_path_model", "\"GASEOUS\""}}), ""},
    });
}

TEST(InputChecks, SquareTables) {
    // An empty argument leaves that table out of the document, so its one-cell default applies.
    // The rows on tables with too few rows depend on this: the default then stands beside a 2 x 2
    // potential table.
    auto tables = [](std::string potential, std::string integral, std::string rootfinder) {
        return [=](Document& d) {
            Document::set(d.options, "interaction_potential", potential);
            if (!integral.empty()) Document::set(d.options, "scattering_integral", integral);
            if (!rootfinder.empty()) Document::set(d.options, "root_finder", rootfinder);
        };
    };
    const std::string kr2 = R"([["KR_C", "KR_C"], ["KR_C", "KR_C"]])";
    const std::string mw2 = R"([["MAGIC", "MAGIC"], ["MAGIC", "MAGIC"]])";
    const std::string mw3 = R"([["MAGIC", "MAGIC", "MAGIC"], ["MAGIC", "MAGIC", "MAGIC"], ["MAGIC", "MAGIC", "MAGIC"]])";
    const std::string dn2 = R"([["DEFAULTNEWTON", "DEFAULTNEWTON"], ["DEFAULTNEWTON", "DEFAULTNEWTON"]])";
    // The rows together describe a walk over the rows of the potential table, looking at
    // potentials, integrals and root finders for one row before going to the next. A short
    // integral row 0 is therefore reported ahead of a short potential row 1. A row's length is
    // measured against the height of its own table, so 3 x 3 integrals pass beside 2 x 2
    // potentials, and their third row may even be empty because the walk stops at row 1.
    expect_cases({
        {"one row of two", tables(R"([["KR_C", "ZBL"]])", "", ""), "Input error: interaction matrix not square."},
        {"ragged", tables(R"([["KR_C", "ZBL"], ["ZBL"]])", mw2, dn2), "Input error: interaction matrix not square."},
        {"2 x 2 with 3 x 3 integrals", tables(kr2, mw3, dn2), ""},
        {"ragged integrals", tables(kr2, R"([["MAGIC", "MAGIC"], ["MAGIC"]])", dn2),
         "Input error: scattering intergral matrix not square."},
        {"third row of integrals never looked at",
         tables(kr2, R"([["MAGIC", "MAGIC", "MAGIC"], ["MAGIC", "MAGIC", "MAGIC"], []])", dn2), ""},
        {"integral row 0 before potential row 1",
         tables(R"([["KR_C", "KR_C"], ["KR_C"]])", R"([["MAGIC"], ["MAGIC", "MAGIC"]])", dn2),
         "Input error: scattering intergral matrix not square."},
        {"ragged rootfinders", tables(kr2, mw2, R"([["DEFAULTNEWTON"], ["DEFAULTNEWTON", "DEFAULTNEWTON"]])"),
         "Input error: rootfinder matrix not square."},
        // Default one-row tables beside a 2 x 2 potential table would be read beyond their end.
        {"integrals with too few rows", tables(kr2, "", ""),
         "Input error: scattering integral matrix has fewer rows than the interaction matrix."},
        {"rootfinders with too few rows", tables(kr2, mw2, ""),
         "Input error: rootfinder matrix has fewer rows than the interaction matrix."},
    });
}

TEST(InputChecks, PotentialAndRootfinderPairs) {
    // Wraps one potential and one root finder as a one-cell table each. An empty root finder
    // leaves the default in force, which is how the first row pairs Morse with Newton.
    auto cell = [](std::string potential, std::string rootfinder) {
        return [=](Document& d) {
            Document::set(d.options, "interaction_potential", "[[" + potential + "]]");
            if (!rootfinder.empty()) Document::set(d.options, "root_finder", "[[" + rootfinder + "]]");
        };
    };
    // Chosen so that the message has round numbers: D is 1 eV in joules, alpha is 1e10 per metre
    // or 1 per angstrom, and r0 is 3e-10 m or 3 angstrom. The input is in SI units and the message
    // in eV and angstrom, so the row also checks the conversion in the description of the
    // potential.
    const std::string morse = "{MORSE = {D = 1.602176634e-19, alpha = 1e10, r0 = 3e-10}}";
    // Parameters may be given by position, as here, or by name, as in the Morse text above. Both
    // spellings are used across the rows, so both stay covered.
    const std::string cpr = "{CPR = [2, 100, 1e-9, 1e-3, 1e-12, 1e10, 1e-20, true]}";

    const std::string polynomial = "{POLYNOMIAL = {complex_threshold = 1e-6}}";
    const std::string lj = "{LENNARD_JONES_65_6 = {sigma = 2e-10, epsilon = 1.602176634e-19}}";
    expect_cases({
        {"morse, default newton", cell(morse, ""),
         "Input error: cannot use Morse potential with D = 1 eV, alpha = 1 1/A, and r0 = 3 A with Newton-Raphson "
         "Rootfinder with maximum 100 iterations and toleance = 0.001. Try switching to a different rootfinder."},
        {"morse, cpr", cell(morse, cpr), ""},
        {"kr-c, polynomial", cell("\"KR_C\"", polynomial),
         "Input error: cannot use Kr-C Potential with Frobenius Companion Matrix Polynomial Real Rootfinder with a "
         "complex tolerance of 0.000001. Try switching to a different rootfinder."},
        {"lennard-jones 12-6, polynomial", cell("{LENNARD_JONES_12_6 = [2e-10, 1e-21]}", polynomial), ""},
        {"four-eight, polynomial", cell("{FOUR_EIGHT = [1e-50, 1e-90]}", polynomial), ""},
        {"lennard-jones 6.5-6, newton", cell(lj, "{NEWTON = [20, 1e-8]}"),
         "Input error: cannot use Lennard-Jones 6.5-6 Potential with sigma = 2 A, epsilon = 1 eV with Newton-Raphson "
         "Rootfinder with maximum 20 iterations and toleance = 0.00000001. Try switching to a different rootfinder."},
        {"first refused cell in row order",
         [](Document& d) {
             // Two cells hold a forbidden pair: ZBL in [0][1] with a threshold of 1e-6 and MOLIERE
             // in [1][0] with 2e-6. The expected text names ZBL and 0.000001, which can only come
             // from a walk along row 0 first. The differing thresholds make sure that the root
             // finder is taken from the same cell as the potential.
             Document::set(d.options, "interaction_potential", R"([["KR_C", "ZBL"], ["MOLIERE", "WW"]])");
             Document::set(d.options, "scattering_integral", R"([["MAGIC", "MAGIC"], ["MAGIC", "MAGIC"]])");
             Document::set(d.options, "root_finder",
                           R"([["DEFAULTNEWTON", {POLYNOMIAL = [1e-6]}], [{POLYNOMIAL = [2e-6]}, "DEFAULTNEWTON"]])");
         },
         "Input error: cannot use ZBL Potential with Frobenius Companion Matrix Polynomial Real Rootfinder with a "
         "complex tolerance of 0.000001. Try switching to a different rootfinder."},
    });
}

// Each parameter by what its potential does with it; the names are the cell's and the parameter's.
TEST(InputChecks, ModelParametersThatLeaveNoPotential) {
    // Each row puts one doubtful parameter into an otherwise workable one-cell setup. The root
    // finder is picked to suit the potential, such as CPR for MORSE and POLYNOMIAL for FOUR_EIGHT,
    // so that the parameter and not the pairing is what gets judged.
    auto cell = [](std::string potential, std::string rootfinder) {
        return [=](Document& d) {
            Document::set(d.options, "interaction_potential", "[[" + potential + "]]");
            Document::set(d.options, "root_finder", "[[" + rootfinder + "]]");
            Document::set(d.options, "scattering_integral", "[[\"GAUSS_LEGENDRE\"]]");
        };
    };
    const std::string cpr = "{CPR = [2, 100, 1e-9, 1e-3, 1e-12, 1e10, 1e-20, true]}";

    const std::string polynomial = "{POLYNOMIAL = [1e-30]}";
    // The allowed range depends on the parameter. Epsilon, the Morse alpha, k, beta and sigma must
    // be positive, whereas D, r0, the Coulomb charges and complex_threshold may also be zero, and
    // the rows try both sides of that border. Small values are printed as plain decimals, so
    // -1e-21 is expected as a minus sign, 0. and twenty zeros before the 1.
    expect_cases({
        {"Lennard-Jones 6.5-6 epsilon negative", cell("{LENNARD_JONES_65_6 = [3.4e-10, -1e-21]}", polynomial),
         "Input error: interaction_potential[0][0] is LENNARD_JONES_65_6 with epsilon = -0.000000000000000000001; "
         "it must be positive and finite."},
        // Morse's alpha is the pair's length scale (1 / alpha): zero makes every closest approach vanish.
        {"Morse alpha of 0", cell("{MORSE = [8e-20, 0.0, 2.5e-10]}", cpr),
         "Input error: interaction_potential[0][0] is MORSE with alpha = 0; it must be positive and finite."},
        {"Morse well depth negative", cell("{MORSE = [-8e-20, 1.5e10, 2.5e-10]}", cpr),
         "Input error: interaction_potential[0][0] is MORSE with D = -0.00000000000000000008; it must be "
         "non-negative and finite."},
        // The blend runs over 8 / k about x0: k = 0 blends the two halves everywhere.
        {"Kr-C-Morse k of 0", cell("{KRC_MORSE = [8e-20, 1.5e10, 2.5e-10, 0.0, 3e-10]}", cpr),
         "Input error: interaction_potential[0][0] is KRC_MORSE with k = 0; it must be positive and finite."},
        {"four-eight beta of 0", cell("{FOUR_EIGHT = [1e-50, 0.0]}", polynomial),
         "Input error: interaction_potential[0][0] is FOUR_EIGHT with beta = 0; it must be positive and finite."},
        {"four-eight alpha of 0 is purely repulsive", cell("{FOUR_EIGHT = [0.0, 1e-90]}", polynomial), ""},
        {"Coulomb charge negative", cell("{COULOMB = [-18, 29]}", "\"DEFAULTNEWTON\""),
         "Input error: interaction_potential[0][0] is COULOMB with Za = -18; it must be non-negative and finite."},
        // No interaction; the first collision turned NaN after the files existed.
        {"Coulomb with both charges 0", cell("{COULOMB = [0.0, 0.0]}", "\"DEFAULTNEWTON\""), ""},
        // The root finder failed on them mid-run.
        {"Morse well at a negative distance", cell("{MORSE = [8e-20, 1.5e10, -1e-10]}", cpr),
         "Input error: interaction_potential[0][0] is MORSE with r0 = -0.0000000001; it must be non-negative and "
         "finite."},
        {"Kr-C-Morse well at a negative distance", cell("{KRC_MORSE = [8e-20, 1.5e10, -1e-10, 1e11, 3e-10]}", cpr),
         "Input error: interaction_potential[0][0] is KRC_MORSE with r0 = -0.0000000001; it must be non-negative "
         "and finite."},
        {"Morse well at contact", cell("{MORSE = [8e-20, 1.5e10, 0.0]}", cpr), ""},
        {"polynomial complex_threshold infinite", cell("{FOUR_EIGHT = [1e-50, 1e-90]}", "{POLYNOMIAL = [inf]}"),
         "Input error: root_finder[0][0] is POLYNOMIAL with complex_threshold = inf; it must be non-negative and "
         "finite."},
        {"polynomial complex_threshold of 0", cell("{FOUR_EIGHT = [1e-50, 1e-90]}", "{POLYNOMIAL = [0.0]}"), ""},
        {"the cell is named",
         [](Document& d) {
             // Gives two species and 2 x 2 tables, then places an infinite sigma in row 1, column
             // 0, so that [1][0] in the message distinguishes row from column. The root finder of
             // that cell is POLYNOMIAL, a pairing accepted for LENNARD_JONES_12_6, which leaves
             // sigma as the single reason to refuse.
             species(d, 2);
             square_tables(d, 2);
             Document::set(d.options, "interaction_potential",
                           R"([["KR_C", "KR_C"], [{LENNARD_JONES_12_6 = [inf, 1e-21]}, "KR_C"]])");
             Document::set(d.options, "root_finder",
                           R"([["DEFAULTNEWTON", "DEFAULTNEWTON"], [{POLYNOMIAL = [1e-30]}, "DEFAULTNEWTON"]])");
         },
         "Input error: interaction_potential[1][0] is LENNARD_JONES_12_6 with sigma = inf; it must be positive and "
         "finite."},
    });
}

TEST(InputChecks, ParticleListsAndInteractionIndices) {
    // The bound is the number of rows of the potential table: with two rows, indices 0 and 1 are
    // valid and 2 is the first refused. The text spans several lines with fixed indentation, which
    // is part of the comparison.
    const std::string material_bound =
        "Input error: interaction matrix too small for material interaction indices. If interaction\n"
        "        matrix is not specified, interaction_indices should be a vector of as many zeroes as there\n"
        "        are material species.";
    const std::string particle_bound = "Input error: interaction matrix too small for particle interaction indices.";
    // A single index passes even when it is out of range, [5] for the material and [1] for the
    // particles, because it is replaced by zeros before the bound is applied. Zero itself needs at
    // least one row, so an empty potential table is refused through the material bound although no
    // index was written in the document.
    expect_cases({
        {"Z of 2, E of 1",
         [](Document& d) {
             // Z keeps its two entries while E has one, so the message reports left 2 and right 1.
             // Its text keeps the form of a failed equality assertion, with both lengths on lines
             // of their own.
             species(d, 2);
             Document::set(d.particles, "E", "[1000]");
         },
         "assertion `left == right` failed: Input error: particle input arrays of unequal length.\n  left: 2\n right: 1"},
        {"material index 2 of 2",
         [](Document& d) {
             species(d, 2);
             square_tables(d, 2);
             Document::set(d.material, "interaction_index", "[0, 2]");
         },
         material_bound},
        {"material index within",
         [](Document& d) {
             species(d, 2);
             square_tables(d, 2);
             Document::set(d.material, "interaction_index", "[0, 1]");
         },
         ""},
        {"single material index replaced by zeros",
         [](Document& d) { Document::set(d.material, "interaction_index", "[5]"); }, ""},
        {"no interaction rows", [](Document& d) { Document::set(d.options, "interaction_potential", "[]"); },
         material_bound},
        {"particle index 3 of 2",
         [](Document& d) {
             species(d, 2);
             square_tables(d, 2);
             Document::set(d.particles, "interaction_index", "[0, 3]");
         },
         particle_bound},
        {"single particle index replaced by zero",
         [](Document& d) { Document::set(d.particles, "interaction_index", "[1]"); }, ""},
        {"hdf5", [](Document& d) { Document::set(d.options, "use_hdf5", "true"); },
         "HDF5 particle input not enabled. This program reads its incident particles from the input file only: set "
         "use_hdf5 = false."},
    });
}

TEST(InputChecks, ListsShorterThanTheirSpeciesAreRefused) {
    // Takes the section as a pointer to member, so one helper serves material and particles. The
    // pointer is applied to the Document the row receives when it runs, and species() comes first,
    // because it would otherwise overwrite the short list.
    auto two_species_with = [](Document::Section Document::*section, std::string key, std::string value) {
        return [=](Document& d) {
            species(d, 2);
            Document::set(d.*section, key, value);
        };
    };
    // These lists are checked apart from the group whose mismatch is reported as unequal arrays,
    // and the message names the list with both counts. Ed and interaction_index may be one entry
    // long, since that entry is widened; two entries for three species match neither form and are
    // refused. An empty Ed has nothing to widen and gets its own text.
    expect_cases({
        {"material Ec", two_species_with(&Document::material, "Ec", "[1.0]"),
         "Input error: material_parameters.Ec has 1 entries but there are 2 species; give one entry per species."},
        {"material Ed", two_species_with(&Document::material, "Ed", "[1.0, 2.0]"), ""},
        {"material Ed of two for three",
         [](Document& d) {
             species(d, 3);
             Document::set(d.material, "Ed", "[1.0, 2.0]");
         },
         "Input error: material_parameters.Ed has 2 entries but there are 3 species; give one entry per species."},
        {"empty Ed", [](Document& d) { Document::set(d.material, "Ed", "[]"); },
         "Input error: material Ed is empty; give one displacement energy, or one per species."},
        {"material indices of two for three",
         [](Document& d) {
             species(d, 3);
             Document::set(d.material, "interaction_index", "[0, 0]");
         },
         "Input error: material_parameters.interaction_index has 2 entries but there are 3 species; give one entry "
         "per species."},
        {"no material species",
         [](Document& d) {
             // Empties the lists consistently, so they agree in length and would pass a comparison
             // among themselves. A target without species therefore needs a check of its own, and
             // the particle row further down does the same for the incident side.
             for (const char* key : {"Eb", "Es", "Ec", "Z", "m"}) Document::set(d.material, key, "[]");
         },
         "Input error: the material has no species; m, Z, Eb and Es are empty."},
        {"particle N", two_species_with(&Document::particles, "N", "[1]"),
         "Input error: particle_parameters.N has 1 entries but there are 2 species; give one entry per species."},
        {"particle Ec", two_species_with(&Document::particles, "Ec", "[1]"),
         "Input error: particle_parameters.Ec has 1 entries but there are 2 species; give one entry per species."},
        {"particle Es", two_species_with(&Document::particles, "Es", "[]"),
         "Input error: particle_parameters.Es has 0 entries but there are 2 species; give one entry per species."},
        {"particle indices of two for three",
         [](Document& d) {
             species(d, 3);
             Document::set(d.particles, "interaction_index", "[0, 0]");
         },
         "Input error: particle_parameters.interaction_index has 2 entries but there are 3 species; give one entry "
         "per species."},
        {"no incident species",
         [](Document& d) {
             for (const char* key : {"N", "m", "Z", "E", "Ec", "Es", "pos", "dir"}) Document::set(d.particles, key, "[]");
         },
         "Input error: the particle input has no species; Z, m, E, pos and dir are empty."},
    });
}

// ---------------------------------------------------------------------------------------------------------
// Particle units and sampling.

TEST(InputSampling, OutputUnitsComeFromTheParticleInputAlone) {
    // The three sections get different units on purpose: KEV for the particles, J for the material
    // and NM for the geometry. The factors returned must be those of the particles, so the length
    // factor stays 1e-10 in spite of the geometry's NM. The density of 84.7 per cubic nanometre is
    // the default 0.0847 per cubic angstrom restated.
    Document d;
    Document::set(d.particles, "energy_unit", "\"KEV\"");
    Document::set(d.particles, "E", "[1]");
    Document::set(d.material, "energy_unit", "\"J\"");
    Document::set(d.geometry, "length_unit", "\"NM\"");
    Document::set(d.geometry, "densities", "[84.7]");
    const RunInput<Mesh0D> run = accepted<Mesh0D>(d.text());
    EXPECT_EQ(run.units.length_factor, 1e-10);
    EXPECT_EQ(run.units.energy_factor, 1.602176634e-16);
    EXPECT_EQ(run.units.mass_factor, 1.6605390666e-27);

    Document numeric;
    Document::set(numeric.particles, "length_unit", "\"1e-10\"");
    EXPECT_EQ(accepted<Mesh0D>(numeric.text()).units.length_factor, 1e-10);

    const std::string length = "Input errror: could nor parse length unit angstrom. Use a valid float or one of\n"
                               "                    ANGSTROM, NM, MICRON, CM, MM, M";
    // Combines three faults: a bad length unit, a bad mass unit and the HDF5 switch. The length
    // unit must be reported, which places the conversion of particle units before the refusal of
    // HDF5 input.
    Document lower;
    Document::set(lower.particles, "length_unit", "\"angstrom\"");
    Document::set(lower.particles, "mass_unit", "\"amu\"");
    Document::set(lower.options, "use_hdf5", "true");
    EXPECT_TRUE(refusal<Mesh0D>(lower.text()).starts_with(length)) << refusal<Mesh0D>(lower.text());
}

TEST(InputSampling, IonsInSpeciesOrderInSIUnits) {
    Document d;
    species(d, 3);
    Document::set(d.particles, "length_unit", "\"NM\"");
    // Two ions of species 0, none of species 1 and three of species 2 must give five particles in
    // that order, so indices 0 and 1 are checked against the first species and 2 to 4 against the
    // third. Species 1 has an empty energy range, {min = 7, max = 7}, which would be refused if it
    // were drawn; with N = 0 it never is.
    Document::set(d.particles, "N", "[2, 0, 3]");
    Document::set(d.particles, "m", "[4, 5, 6]");
    Document::set(d.particles, "Z", "[2, 3, 7]");
    Document::set(d.particles, "Ec", "[1, 2, 3]");
    Document::set(d.particles, "E", "[1000, {min = 7, max = 7}, 3000]");
    Document::set(d.particles, "pos", "[[0, 0, 0], [0, 0, 0], [-1, 2, 3.5]]");
    Document::set(d.particles, "dir", "[[1, 0, 0], [1, 0, 0], [0, -1, 0]]");
    const RunInput<Mesh0D> run = accepted<Mesh0D>(d.text());
    ASSERT_EQ(run.particles.size(), 5u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(run.particles[k].m, 4 * kAMU);
        EXPECT_EQ(run.particles[k].E, 1000 * kEV);
        EXPECT_EQ(run.particles[k].Ec, 1 * kEV);
        EXPECT_EQ(run.particles[k].pos.x, 0.0);
        EXPECT_EQ(run.particles[k].dir.x, 1e-9); // scaled like the position, not normalised
    }
    for (std::size_t k = 2; k < 5; ++k) {
        EXPECT_EQ(run.particles[k].Z, 7.0);
        EXPECT_EQ(run.particles[k].E, 3000 * kEV);
        // Written as 2 * 1e-9 rather than 2e-9 so that the expected value goes through the same
        // multiplication as the input, one NM being 1e-9 m.
        EXPECT_EQ(run.particles[k].pos.y, 2 * 1e-9);
        EXPECT_EQ(run.particles[k].pos.z, 3.5 * 1e-9);
        EXPECT_EQ(run.particles[k].dir.y, -1e-9);
    }

    Document none;
    Document::set(none.particles, "N", "[0]");
    EXPECT_TRUE(accepted<Mesh0D>(none.text()).particles.empty());
    // Two entries of N for a single species: the surplus 9 is ignored and four ions result. A list
    // may thus be longer than its species, although one that is too short is refused.
    Document extra;
    Document::set(extra.particles, "N", "[4, 9]");
    EXPECT_EQ(accepted<Mesh0D>(extra.text()).particles.size(), 4u);
}

// Pins the order in which random numbers are consumed: energy, then position x, y, z, then
// direction x, y, z, for one ion after the other. Each component has its own range, offset by
// tens, so that two swapped draws cannot give the same values. Changing the order would change the
// ions of every sampled run.
TEST(InputSampling, SevenDrawsPerIonInOrder) {
    Document d;
    Document::set(d.particles, "N", "[2]");
    Document::set(d.particles, "E", "[{min = 0, max = 100}]");
    Document::set(d.particles, "pos", "[[{min = 0, max = 1}, {min = 10, max = 11}, {min = 20, max = 21}]]");
    Document::set(d.particles, "dir", "[[{min = 30, max = 31}, {min = 40, max = 41}, {min = 50, max = 51}]]");
    InputFile file(d.text());
    // The script has to exist before input::input runs, because it supplies the draws in place of
    // the generator while it is in scope. The first seven numbers belong to the first ion: E is 0
    // + 100 * 0.5 = 50 and pos y is 10 + 1 * 0.25 = 10.25. The fractions are exact in binary, so
    // equality can be demanded. The second ion gets zeros and lands on every min.
    rng::ScriptedDraws script({0.5, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    const RunInput<Mesh0D> run = input::input<Mesh0D>(file.path());
    // Two ions at seven draws each. A higher count would mean that a quantity drew twice, a lower
    // one that some range was not sampled per ion.
    EXPECT_EQ(script.used(), 14u);
    ASSERT_EQ(run.particles.size(), 2u);
    const ParticleInput& first = run.particles[0];
    EXPECT_EQ(first.E, 50 * kEV);
    EXPECT_EQ(first.pos.x, 0.125 * 1e-10);
    EXPECT_EQ(first.pos.y, 10.25 * 1e-10);
    EXPECT_EQ(first.pos.z, 20.375 * 1e-10);
    EXPECT_EQ(first.dir.x, 30.5 * 1e-10);
    EXPECT_EQ(first.dir.y, 40.625 * 1e-10);
    EXPECT_EQ(first.dir.z, 50.75 * 1e-10);
    EXPECT_EQ(run.particles[1].E, 0.0); // a draw may equal min
}

TEST(InputSampling, UniformStaysBelowMaxAndNormalHasItsMeanAndSpread) {
    Document d;
    Document::set(d.particles, "N", "[20000]");
    // With metres the length factor is 1, so the narrow range below reaches the ion unscaled and
    // its last bit can be examined.
    Document::set(d.particles, "length_unit", "\"M\"");
    Document::set(d.particles, "E", "[{mean = 1000, std = 10}]");
    // A range two doubles wide: min + (max - min) * u rounds onto max for every u above 0.75.
    Document::set(d.particles, "pos", "[[0, {min = 1.0, max = 1.0000000000000004}, 0]]");
    const RunInput<Mesh0D> run = accepted<Mesh0D>(d.text());
    double sum = 0.0, squares = 0.0;
    std::size_t upper = 0;
    for (const ParticleInput& ion : run.particles) {
        EXPECT_GE(ion.pos.y, 1.0);
        EXPECT_LT(ion.pos.y, 1.0000000000000004);
        // Counts ions on the one double strictly between the bounds. Together with the strict
        // upper limit, this shows that results which round onto max are kept inside the range
        // without everything collapsing onto min.
        upper += ion.pos.y == 1.0000000000000002;
        const double e = ion.E / kEV;
        sum += e;
        squares += e * e;
    }
    EXPECT_GT(upper, 0u);
    const double n = static_cast<double>(run.particles.size());
    const double mean = sum / n;
    // The spread is the root of the mean square minus the squared mean, here about 1000100 -
    // 1000000 = 100, hence 10.
    const double spread = std::sqrt(squares / n - mean * mean);
    // With 20000 ions the standard error of the mean is 10 / sqrt(20000), about 0.07, so the
    // tolerance is about 0.35. The spread has a standard error near 10 / sqrt(40000) = 0.05, which
    // makes its tolerance of 0.3 about six of them. Chance failures are therefore very rare, while
    // a wrong factor in the distribution is still caught.
    EXPECT_NEAR(mean, 1000.0, 5 * 10.0 / std::sqrt(n)); // five standard errors
    EXPECT_NEAR(spread, 10.0, 0.3);
}

TEST(InputSampling, ScriptedDrawsGiveHandComputedValues) {
    Document d;
    Document::set(d.particles, "N", "[1]");
    Document::set(d.particles, "energy_unit", "\"J\"");
    Document::set(d.particles, "length_unit", "\"M\"");
    Document::set(d.particles, "E", "[{min = 1.0, max = 1.0000000000000004}]");
    Document::set(d.particles, "pos", "[[0, {mean = 5, std = 0}, {mean = 3, std = -2}]]");
    InputFile file(d.text());
    // E takes one draw (just below 1); each normal takes two: 1 - u for the radius, then the angle.
    rng::ScriptedDraws script({0.9999999999999999, 0.0, 0.0, 0.75, 0.0});
    const RunInput<Mesh0D> run = input::input<Mesh0D>(file.path());
    EXPECT_EQ(script.used(), 5u);
    const ParticleInput& ion = run.particles.at(0);
    EXPECT_EQ(ion.E, 1.0000000000000002); // the largest double of the range
    EXPECT_EQ(ion.pos.y, 5.0);            // std 0 gives the mean
    // With u = 0.75 the radius is sqrt(-2 ln 0.25), about 1.665, and the angle draw of 0 leaves it
    // at full size. The result is 3 - 2 * 1.665, about -0.330. The sign of std goes straight into
    // the product, which is why a negative one is accepted.
    EXPECT_EQ(ion.pos.z, 3.0 + -2.0 * std::sqrt(-2.0 * std::log(0.25))); // a negative std mirrors the deviate
}

TEST(InputSampling, RefusedQuantitiesInDrawOrder) {
    // Wraps a single quantity as the energy list of the one default species. It is captured by
    // value, because the row runs after the temporary string has gone.
    auto energy = [](std::string value) { return [=](Document& d) { Document::set(d.particles, "E", "[" + value + "]"); }; };
    // A range needs min strictly below max, phrased so that a NaN bound fails as well, and a
    // finite width, so {0, inf} passes the comparison yet is refused for overflow. For a normal
    // law only a finite std is demanded. What was drawn is then judged by itself: an infinite
    // energy is refused here, while a negative one is let through.
    expect_cases({
        {"empty range", energy("{min = 1000, max = 1000}"),
         "Input error: uniform range of E of incident species 0 needs min below max; got min = 1000, max = 1000."},
        {"reversed range", energy("{min = 2000, max = 1000}"),
         "Input error: uniform range of E of incident species 0 needs min below max; got min = 2000, max = 1000."},
        {"NaN bound", energy("{min = nan, max = 1000}"),
         "Input error: uniform range of E of incident species 0 needs min below max; got min = NaN, max = 1000."},
        {"infinite range", energy("{min = 0, max = inf}"),
         "Input error: uniform range of E of incident species 0 overflows: max - min is not finite (min = 0, max = "
         "inf)."},
        {"negative spread", energy("{mean = 1000, std = -10}"), ""},
        {"energies are left to the ion's task", energy("-5"), ""},
        // It turned NaN in the first step, after the files existed.
        {"infinite energy", energy("inf"),
         "Input error: particle_parameters.E of an ion of incident species 0 is inf in units of EV; it must be "
         "finite."},
        {"NaN spread", energy("{mean = 1000, std = nan}"),
         "Input error: normal distribution of E of incident species 0 has std = NaN; the standard deviation must be "
         "finite."},
        {"range in dir x of species 0 before E of species 1",
         [](Document& d) {
             // Two faults in different species: an empty energy range in species 1 and a reversed
             // direction range in species 0. Since an ion is completed before the next species
             // begins, dir x of species 0 is met first.
             species(d, 2);
             Document::set(d.particles, "E", "[1000, {min = 1, max = 1}]");
             Document::set(d.particles, "dir", "[[{min = 1, max = 0}, 0, 0], [1, 0, 0]]");
         },
         "Input error: uniform range of dir x of incident species 0 needs min below max; got min = 1, max = 0."},
        {"never drawn", [](Document& d) {
             // The same empty range as above, now for a species with N = 0. Sampling never reaches
             // it, so the document is accepted.
             species(d, 2);
             Document::set(d.particles, "N", "[1, 0]");
             Document::set(d.particles, "E", "[1000, {min = 1, max = 1}]");
         }, ""},
        {"zero direction", [](Document& d) { Document::set(d.particles, "dir", "[[0, 0, 0]]"); },
         "Input error: direction (0, 0, 0) of an ion of incident species 0 has a length that is zero or not finite."},
        {"infinite direction", [](Document& d) { Document::set(d.particles, "dir", "[[inf, 0, 0]]"); },
         "Input error: direction (inf, 0, 0) of an ion of incident species 0 has a length that is zero or not "
         "finite."},
        {"zero length unit", [](Document& d) { Document::set(d.particles, "length_unit", "\"0\""); },
         "Input error: direction (0, 0, 0) of an ion of incident species 0 has a length that is zero or not finite."},
        // Nonzero finite components whose squares underflow to a zero length or overflow to an infinite one.
        {"direction too short to normalise", [](Document& d) { Document::set(d.particles, "dir", "[[1e-300, 0, 0]]"); },
         "Input error: direction (" + num(1e-310) + ", 0, 0) of an ion of incident species 0 has a length that is zero or not "
         "finite."},
        {"direction too long to normalise",
         [](Document& d) {
             // In metres the component stays at 1e200, and its square, 1e400, is beyond the
             // largest double, about 1.8e308, so the length becomes infinite although each
             // component is finite. The row for 1e-300 is the mirror image: its square underflows
             // to zero.
             Document::set(d.particles, "length_unit", "\"M\"");
             Document::set(d.particles, "dir", "[[1e200, 0, 0]]");
         },
         "Input error: direction (" + num(1e200) + ", 0, 0) of an ion of incident species 0 has a length that is zero or not "
         "finite."},
        {"NaN position", [](Document& d) { Document::set(d.particles, "pos", "[[nan, 0, 0]]"); },
         "Input error: starting position (NaN, 0, 0) m of an ion of incident species 0 is not finite."},
        {"too many ions",
         [](Document& d) {
             species(d, 2);
             // Each count is the largest signed 64-bit integer. Their sum, 2^64 - 2, still fits an
             // unsigned 64-bit number, so testing for wrap-around alone would not catch it; the
             // limit is what a container of ions can hold. The refusal has to come before any
             // memory is requested.
             Document::set(d.particles, "N", "[9223372036854775807, 9223372036854775807]");
         },
         "Input error: too many incident ions; the sum of N is beyond what can be held."},
    });
}

TEST(InputSampling, BareNumbersGiveTheSameIonsEveryTime) {
    Document d;
    // Two separate reads of the same text. No quantity in it is sampled, so the ions must agree
    // without any control over the random numbers.
    const RunInput<Mesh0D> first = accepted<Mesh0D>(d.text());
    const RunInput<Mesh0D> second = accepted<Mesh0D>(d.text());
    ASSERT_EQ(first.particles.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(first.particles[k].E, 1000 * kEV);
        EXPECT_EQ(first.particles[k].pos.x, second.particles[k].pos.x);
        EXPECT_EQ(first.particles[k].pos.x, -10 * 1e-10);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Inputs that would run to a silent wrong result, a hang or runaway memory.

// The geometry sections of the other types, all of copper at 0.085 per cubic angstrom, whose barrier is
// 2 n^(-1/3) / sqrt(pi) = 2.5663472347830343e-10 m.
constexpr double kBarrier = 2.5663472347830343e-10;

// Two layers with a total depth of 520 angstrom. With ten barriers behind the last one, the region
// ends near 545.66, so a start at x = 546 lies just outside.
Document::Section layers() {
    return {{"length_unit", "\"ANGSTROM\""},
            {"layer_thicknesses", "[20.0, 500.0]"},
            {"densities", "[[0.085], [0.085]]"},
            {"electronic_stopping_correction_factors", "[1.0, 1.0]"}};
}
// A square of 100 by 100 angstrom cut along its diagonal from point 0 to point 2, so densities and
// factors have one entry per triangle. The simulation polygon reaches from x = -20 to 110 and y =
// -60 to 60. Boundary holds indices into points, whereas the simulation boundary holds
// coordinates.
Document::Section triangles() {
    return {{"length_unit", "\"ANGSTROM\""},
            {"triangles", "[[0, 1, 2], [0, 2, 3]]"},
            {"points", "[[0.0, -50.0], [100.0, -50.0], [100.0, 50.0], [0.0, 50.0]]"},
            {"boundary", "[0, 1, 2, 3]"},
            {"simulation_boundary_points", "[[-20.0, -60.0], [110.0, -60.0], [110.0, 60.0], [-20.0, 60.0]]"},
            {"densities", "[[0.085], [0.085]]"},
            {"electronic_stopping_correction_factors", "[1.0, 1.0]"},
            {"energy_barrier_thickness", "2.5"}};
}
// The same square and simulation polygon as triangles(), but the outline is points itself, in
// order, without triangles or an index list. There is one density list and one factor for the
// whole body.
Document::Section homogeneous() {
    return {{"length_unit", "\"ANGSTROM\""},
            {"points", "[[0.0, -50.0], [100.0, -50.0], [100.0, 50.0], [0.0, 50.0]]"},
            {"simulation_boundary_points", "[[-20.0, -60.0], [110.0, -60.0], [110.0, 60.0], [-20.0, 60.0]]"},
            {"densities", "[0.085]"},
            {"electronic_stopping_correction_factor", "1.0"}};
}
// Serves both Sphere and SolvarBall, which read the same keys. With the radius of 100, the region
// ends about 125.66 from the centre at the origin.
Document::Section sphere() {
    return {{"length_unit", "\"ANGSTROM\""},
            {"radius", "100.0"},
            {"densities", "[0.085]"},
            {"electronic_stopping_correction_factor", "1.0"}};
}
// A cube with an edge of 20. Vertices 0 to 3 go round the face z = 0, and vertex k + 4 lies above
// vertex k. The twelve triangles are wound outward: for [0, 2, 1] the edges are (20, 20, 0) and
// (20, 0, 0), whose cross product has z = -400, pointing down and away from the cube. Cases refer
// to triangles by their position here, so the order must be kept.
Document::Section cube() {
    return {{"length_unit", "\"ANGSTROM\""},
            {"densities", "[0.085]"},
            {"electronic_stopping_correction_factor", "1.0"},
            {"vertices", "[[0, 0, 0], [20, 0, 0], [20, 20, 0], [0, 20, 0], [0, 0, 20], [20, 0, 20], [20, 20, 20], "
                         "[0, 20, 20]]"},
            {"indices", "[[0, 2, 1], [0, 3, 2], [4, 5, 6], [4, 6, 7], [0, 1, 5], [0, 5, 4], [3, 7, 6], [3, 6, 2], "
                        "[0, 4, 7], [0, 7, 3], [1, 2, 6], [1, 6, 5]]"}};
}

// Extends the row of a check table by the geometry type, its geometry section and the expected
// warning. The type is chosen through a plain function pointer to an instance of refusal(), which
// lets one table mix all of them. An empty geometry keeps the default section of Document.
struct NonsenseCase {
    std::string what;
    std::string (*assemble)(const std::string&); // refusal<G> of the geometry type
    Document::Section geometry;
    std::function<void(Document&)> change;
    std::string message; // "" when the file is accepted
    std::string warning; // the line on standard error, "" for none
};

// Makes a table row's change out of one key. Its arguments are captured by value, because the rows
// are built from temporaries and run later. It shares its name with Document::set, which it calls
// by the qualified name.
std::function<void(Document&)> set(Document::Section Document::*section, std::string key, std::string value) {
    return [=](Document& d) { Document::set(d.*section, key, value); };
}

// A target of silicon and oxygen with the given densities.
std::function<void(Document&)> silica(std::string densities) {
    return [=](Document& d) {
        // Must come first: species() writes a value for Z, m and densities, and the lines below
        // replace those. The density text is inserted as given, so a caller can pass a flat list
        // for one body or a nested one for layers and triangles, and can leave the second species
        // out.
        species(d, 2);
        Document::set(d.material, "Z", "[14, 8]");
        Document::set(d.material, "m", "[28.0855, 15.999]");
        Document::set(d.geometry, "densities", densities);
    };
}

TEST(InputNonsense, RefusedBeforeTheRunWithTheListEntryAndValue) {
    const auto O = &Document::options, M = &Document::material, P = &Document::particles, G = &Document::geometry;
    // The limit as the messages print it, in angstrom and formatted by num(), so that the expected
    // text follows the same rounding as the produced one. The 0D starts at -25.66 and -25.67 lie
    // on either side of it.
    const std::string reach = num(10 * kBarrier / 1e-10);
    const std::string outside = "Input error: an ion of incident species 0 starts at ";
    const std::string nearer = "; lengths are in units of ANGSTROM. Start the ions nearer the target.";
    const auto start = [=](std::string where) { return set(P, "pos", "[[" + where + "]]"); };
    const std::string parse_failure = std::string(input_text::parse_failure_break_before_eg) + "\n\nCaused by:\n";
    std::string deep_key = "a";
    // Builds a dotted key of 300 parts, 599 characters long. The first 256 parts take 511
    // characters and a dot follows, so part 257 starts at column 513, the column expected in the
    // error. The excerpt taken from position 432, 161 characters long, covers columns 433 to 593:
    // the offending character with 80 on each side.
    for (int part = 1; part < 300; ++part) deep_key += ".a";
    const Document::Section flat = {{"length_unit", "\"ANGSTROM\""},
                                    {"densities", "[0.085]"},
                                    {"electronic_stopping_correction_factor", "1.0"}};
    const std::string cpr = "{CPR = [2, 100, 1e-9, 1e-3, 1e-12, 1e10, 1e-20, true]}";
    // The cube's lists without their closing brackets, for pieces added after them.
    const auto open_list = [](const std::string& key) {
        for (const auto& [k, v] : cube())
            if (k == key) return v.substr(0, v.size() - 1);
        return std::string();
    };
    const std::string vertices = open_list("vertices"), indices = open_list("indices");
    const std::string nesting = "; a piece inside none or an even number of others bounds material and must be "
                                "wound outward, its normals (B - A) x (C - A) pointing out of it, and one inside an "
                                "odd number bounds a cavity and must be wound inward.";

    // Replaces all three model tables by one cell each. The integral is GAUSS_MEHLER with ten
    // points, a setting that passes its own check, so that the potential or root finder under test
    // is what gets reported.
    const auto models = [](std::string potential, std::string rootfinder) {
        return [=](Document& d) {
            Document::set(d.options, "interaction_potential", "[[" + potential + "]]");
            Document::set(d.options, "root_finder", "[[" + rootfinder + "]]");
            Document::set(d.options, "scattering_integral", "[[{GAUSS_MEHLER = {n_points = 10}}]]");
        };
    };
    const std::vector<NonsenseCase> cases = {
        // A 2 nm film over 50 nm with one factor became a 2 nm film.
        {"fewer factors than layers", refusal<Mesh1D>, layers(),
         set(G, "electronic_stopping_correction_factors", "[1.0]"),
         "Input error: 1 electronic stopping correction factors for 2 layers; give one per layer."},

        // Ions that start beyond the simulation region, by how each type bounds it.
        {"0D, just beyond ten barriers", refusal<Mesh0D>, flat, start("-25.67, 0, 0"),
         outside + "(-25.67, 0, 0), outside the simulation region, which reaches ten energy-barrier thicknesses (" +
             reach + ") in front of the surface" + nearer},
        {"0D, just within", refusal<Mesh0D>, flat, start("-25.66, 0, 0"), ""},
        {"1D, behind the stack", refusal<Mesh1D>, layers(), start("546, 0, 0"),
         outside + "(546, 0, 0), outside the simulation region, which reaches ten energy-barrier thicknesses in "
                   "front of the surface (" + reach + ") and behind the last layer (" + reach + ")" + nearer},
        {"2D, beyond the polygon", refusal<Mesh2D>, triangles(), start("-21, 0, 0"),
         outside + "(-21, 0, 0), outside the simulation region, the polygon of "
                   "geometry_input.simulation_boundary_points" + nearer},
        {"homogeneous 2D, beyond the polygon", refusal<HomogeneousMesh2D>, homogeneous(), start("0, 61, 0"),
         outside + "(0, 61, 0), outside the simulation region, the polygon of "
                   "geometry_input.simulation_boundary_points" + nearer},
        // Beside the sphere, on a line that misses its region: r = 130 > 100 + 25.66.
        {"sphere, beside its disk", refusal<Sphere>, sphere(), start("-120, 50, 0"),
         outside + "(-120, 50, 0), outside the simulation region, which reaches ten energy-barrier thicknesses (" +
             reach + ") beyond the surface of the sphere of radius 100" + nearer},
        {"ball, beside its disk", refusal<SolvarBall>, sphere(), start("-120, 50, 0"),
         outside + "(-120, 50, 0), outside the simulation region, which reaches ten energy-barrier thicknesses (" +
             reach + ") beyond the surface of the sphere of radius 100" + nearer},
        {"triangle mesh, far from its box", refusal<SolvarTriMesh>, cube(), start("10, 10, -26"),
         outside + "(10, 10, -26), outside the simulation region, which holds the points nearer than ten "
                   "energy-barrier thicknesses (" + reach + ") to the bounding box of the mesh, between the corners "
                   "(0, 0, 0) and (20, 20, 20), so that it is rounded at the box's edges and corners" + nearer},
        // A negative length unit turns positions and directions together: x = -10 A, heading for the surface.
        {"negative length unit", refusal<Mesh0D>, flat,
         [](Document& d) {
             // Only the particle section changes its unit; the target keeps ANGSTROM. A factor of
             // -1e-10 flips both vectors, so the ion starts at -10 and still heads along +x. The
             // sign of the unit alone is no reason to refuse.
             Document::set(d.particles, "length_unit", "\"-1e-10\"");
             Document::set(d.particles, "pos", "[[10, 0, 0]]");
             Document::set(d.particles, "dir", "[[-1, 0, 0]]");
         },
         ""},

        // Physical values, after unit conversion.
        {"target Z of 0", refusal<Mesh0D>, flat, set(M, "Z", "[0]"),
         "Input error: material_parameters.Z of species 0 is 0; it must be at least 1 and finite."},
        {"target m negative", refusal<Mesh0D>, flat, set(M, "m", "[-63.5]"),
         "Input error: material_parameters.m of species 0 is -63.5 in units of AMU; it must be positive and finite."},
        {"target Ec of 0", refusal<Mesh0D>, flat, set(M, "Ec", "[0.0]"),
         "Input error: material_parameters.Ec of species 0 is 0 in units of EV; it must be positive and finite."},
        {"target Eb NaN", refusal<Mesh0D>, flat, set(M, "Eb", "[nan]"),
         "Input error: material_parameters.Eb of species 0 is NaN in units of EV; it must be non-negative and "
         "finite."},
        {"target Es negative", refusal<Mesh0D>, flat, set(M, "Es", "[-1.0]"),
         "Input error: material_parameters.Es of species 0 is -1 in units of EV; it must be non-negative and "
         "finite."},
        {"one Ed for two species, infinite", refusal<Mesh0D>, {},
         [](Document& d) {
             // A single Ed stands for both species, and the infinite value is reported once, under
             // species 0.
             species(d, 2);
             Document::set(d.material, "Ed", "[inf]");
         },
         "Input error: material_parameters.Ed of species 0 is inf in units of EV; it must be non-negative and "
         "finite."},
        {"Es, Eb and Ed of 0 stay allowed", refusal<Mesh0D>, flat,
         [](Document& d) {
             for (const char* key : {"Eb", "Es", "Ed"}) Document::set(d.material, key, "[0.0]");
         },
         ""},
        // It coasted through a half-space for ever.
        {"incident Z below 1", refusal<Mesh0D>, flat, set(P, "Z", "[1e-3]"),
         "Input error: particle_parameters.Z of incident species 0 is 0.001; it must be at least 1 and finite."},
        {"incident m of 0", refusal<Mesh0D>, flat, set(P, "m", "[0]"),
         "Input error: particle_parameters.m of incident species 0 is 0 in units of AMU; it must be positive and "
         "finite."},
        {"incident Ec of 0", refusal<Mesh0D>, flat, set(P, "Ec", "[0]"),
         "Input error: particle_parameters.Ec of incident species 0 is 0 in units of EV; it must be positive and "
         "finite."},
        {"incident Es negative", refusal<Mesh0D>, flat, set(P, "Es", "[-0.5]"),
         "Input error: particle_parameters.Es of incident species 0 is -0.5 in units of EV; it must be "
         "non-negative and finite."},
        // Accepted when the species had no ions.
        {"incident Z of 0 for a species without ions", refusal<Mesh0D>, {},
         [](Document& d) {
             // Species 0 has no ions, yet its Z of 0 is refused. The next case gives such a
             // species an m of 0 and an Ec of NaN and expects acceptance, so for a species without
             // ions, Z is still judged while m and Ec are not.
             species(d, 2);
             Document::set(d.particles, "N", "[0, 1]");
             Document::set(d.particles, "Z", "[0, 1]");
         },
         "Input error: particle_parameters.Z of incident species 0 is 0; it must be at least 1 and finite."},
        {"the other values of a species without ions are not judged", refusal<Mesh0D>, {},
         [](Document& d) {
             species(d, 2);
             Document::set(d.particles, "N", "[0, 1]");
             Document::set(d.particles, "m", "[0, 1]");
             Document::set(d.particles, "Ec", "[nan, 1]");
         },
         ""},
        {"density negative", refusal<Mesh0D>, flat, set(G, "densities", "[-0.085]"),
         "Input error: geometry_input.densities of species 0 is -0.085 per cubic ANGSTROM; it must be non-negative "
         "and finite."},
        // The run failed once a collision chose the species beyond the material's, after the files existed.
        {"density beyond the target's species", refusal<Mesh0D>, flat, set(G, "densities", "[0.085, 0.02]"),
         "Input error: geometry_input.densities of species 1 is 0.02 per cubic ANGSTROM, but the material has 1 "
         "species; a density beyond them must be 0."},
        {"zero densities beyond the species stay allowed", refusal<Mesh0D>, flat,
         set(G, "densities", "[0.085, 0.0]"), ""},
        // An infinitely thick barrier in front of the stack, and NaN in the output.
        {"a layer of zero total density", refusal<Mesh1D>, layers(), set(G, "densities", "[[0.0], [0.085]]"),
         "Input error: the total of geometry_input.densities of layer 0 is 0 per cubic ANGSTROM; it must be "
         "positive and finite."},
        // Finite as written, infinite per cubic metre.
        {"density beyond doubles after conversion", refusal<Mesh0D>, flat,
         [](Document& d) {
             // The number is finite as written, but dividing 1e300 by a cubed length of 1e-30
             // gives 1e330, beyond the range of a double. The check therefore has to look at the
             // converted value, and the message shows both. The unit appears in it as it was
             // typed.
             Document::set(d.geometry, "length_unit", "\"1e-10\"");
             Document::set(d.geometry, "densities", "[1e300]");
         },
         "Input error: geometry_input.densities of species 0 is " + num(1e300) +
             " per cubic 1e-10 (inf in SI units); it must be non-negative and finite."},
        {"a species absent from one layer stays allowed", refusal<Mesh1D>, layers(),
         [](Document& d) {
             // species() has to run before the nested densities are set, because it stores a flat
             // list. Each layer then has one species at zero and the other at 0.085; what must be
             // positive is the total of a layer, not each entry.
             species(d, 2);
             Document::set(d.geometry, "densities", "[[0.085, 0.0], [0.0, 0.085]]");
         },
         ""},
        {"layer density NaN", refusal<Mesh1D>, layers(), set(G, "densities", "[[0.085], [nan]]"),
         "Input error: geometry_input.densities of layer 1, species 0 is NaN per cubic ANGSTROM; it must be "
         "non-negative and finite."},
        {"layer factor negative", refusal<Mesh1D>, layers(),
         set(G, "electronic_stopping_correction_factors", "[1.0, -1.0, nan]"),
         "Input error: geometry_input.electronic_stopping_correction_factors of layer 1 is -1; it must be "
         "non-negative and finite."},
        {"surplus factors are not judged", refusal<Mesh1D>, layers(),
         set(G, "electronic_stopping_correction_factors", "[1.0, 1.0, nan]"), ""},
        {"factor infinite", refusal<Mesh0D>, flat, set(G, "electronic_stopping_correction_factor", "inf"),
         "Input error: geometry_input.electronic_stopping_correction_factor is inf; it must be non-negative and "
         "finite."},
        {"radius of 0", refusal<Sphere>, sphere(), set(G, "radius", "0.0"),
         "Input error: geometry_input.radius is 0 in units of ANGSTROM; it must be positive and finite."},
        {"ball radius negative", refusal<SolvarBall>, sphere(), set(G, "radius", "-100.0"),
         "Input error: geometry_input.radius is -100 in units of ANGSTROM; it must be positive and finite."},
        {"mesh point NaN", refusal<Mesh2D>, triangles(),
         set(G, "points", "[[0.0, -50.0], [100.0, -50.0], [100.0, 50.0], [0.0, 50.0], [nan, 1.0]]"),
         "Input error: geometry_input.points of point 4 is (NaN, 1) in units of ANGSTROM; its coordinates must be "
         "finite."},
        {"simulation boundary point infinite", refusal<HomogeneousMesh2D>, homogeneous(),
         set(G, "simulation_boundary_points", "[[-20.0, -60.0], [inf, -60.0], [110.0, 60.0]]"),
         "Input error: geometry_input.simulation_boundary_points of point 1 is (inf, -60) in units of ANGSTROM; its "
         "coordinates must be finite."},
        // Nothing was inside: every ion counted as reflected, exit 0.
        {"homogeneous 2D polygon on one line", refusal<HomogeneousMesh2D>, homogeneous(),
         set(G, "points", "[[0.0, -50.0], [0.0, 0.0], [0.0, 50.0]]"),
         "Input error: geometry_input.points has 3 points on one line, which enclose no area; a polygon needs at "
         "least three, not all on one line."},
        {"triangle mesh with a face missing", refusal<SolvarTriMesh>, cube(),
         set(G, "indices", "[[0, 2, 1], [0, 3, 2], [0, 1, 5], [0, 5, 4], [3, 7, 6], [3, 6, 2], [0, 4, 7], [0, 7, 3], "
                           "[1, 2, 6], [1, 6, 5]]"),
         "Input error: the triangle mesh is not closed and consistently wound: the edge from vertex 4 to vertex 7, "
         "in triangle 6, is used once and the edge from vertex 7 to vertex 4 not at all; every edge must be used as "
         "often in one direction as in the other."},
        {"triangle mesh wound inward", refusal<SolvarTriMesh>, cube(),
         set(G, "indices", "[[0, 1, 2], [0, 2, 3], [4, 6, 5], [4, 7, 6], [0, 5, 1], [0, 4, 5], [3, 6, 7], [3, 2, 6], "
                           "[0, 7, 4], [0, 3, 7], [1, 6, 2], [1, 5, 6]]"),
         "Input error: the triangle mesh is wound inward: its normals (B - A) x (C - A) point into the material, so "
         "the volume they enclose is negative. Reverse the order of every index triple."},
        // The inside test read the shadow of the inward tetrahedron along -x as material.
        {"triangle mesh with an inward piece beside it", refusal<SolvarTriMesh>, cube(),
         [=](Document& d) {
             // Adds a small tetrahedron well away from the cube. Its base [8, 9, 10] has edges (5,
             // 0, 0) and (0, 5, 0), so the normal points to +z, towards the tip and thus into the
             // piece. The cube's volume outweighs it, so the total volume stays positive and the
             // fault shows only when pieces are judged one by one.
             Document::set(d.geometry, "vertices", vertices + ", [40, 0, 0], [45, 0, 0], [40, 5, 0], [40, 0, 5]]");
             Document::set(d.geometry, "indices", indices + ", [8, 9, 10], [8, 11, 9], [8, 10, 11], [9, 11, 10]]");
         },
         "Input error: the triangle mesh has a closed piece, the one with triangle 12, that is wound inward but lies "
         "inside no other piece" + nesting},
        // By parity the inner cube was vacuum.
        {"triangle mesh with an outward piece inside it", refusal<SolvarTriMesh>, cube(),
         [=](Document& d) {
             // A second cube from 5 to 15, wound like the outer one. It lies inside one other
             // piece, an odd number, so it bounds a cavity and would have to be wound inward.
             Document::set(d.geometry, "vertices", vertices + ", [5, 5, 5], [15, 5, 5], [15, 15, 5], [5, 15, 5], "
                                                              "[5, 5, 15], [15, 5, 15], [15, 15, 15], [5, 15, 15]]");
             Document::set(d.geometry, "indices", indices + ", [8, 10, 9], [8, 11, 10], [12, 13, 14], [12, 14, 15], "
                                                            "[8, 9, 13], [8, 13, 12], [11, 15, 14], [11, 14, 10], "
                                                            "[8, 12, 15], [8, 15, 11], [9, 10, 14], [9, 14, 13]]");
         },
         "Input error: the triangle mesh has a closed piece, the one with triangle 12, that is wound outward but lies "
         "inside 1 other piece" + nesting},
        // Where its ray from inside the cube entered the box, the inside test read vacuum.
        {"triangle mesh with a box through a face", refusal<SolvarTriMesh>, cube(),
         [=](Document& d) {
             // A box from x = 10 to 30 that sticks out through the cube's face at x = 20. Triangle
             // 10 lies in that face and triangle 12 in the box's bottom at z = 5; they cross where
             // x = 20, away from any shared vertex or edge.
             Document::set(d.geometry, "vertices", vertices + ", [10, 5, 5], [30, 5, 5], [30, 15, 5], [10, 15, 5], "
                                                              "[10, 5, 15], [30, 5, 15], [30, 15, 15], [10, 15, 15]]");
             Document::set(d.geometry, "indices", indices + ", [8, 10, 9], [8, 11, 10], [12, 13, 14], [12, 14, 15], "
                                                            "[8, 9, 13], [8, 13, 12], [11, 15, 14], [11, 14, 10], "
                                                            "[8, 12, 15], [8, 15, 11], [9, 10, 14], [9, 14, 13]]");
         },
         "Input error: the triangle mesh meets itself: triangles 10 and 12 meet elsewhere than at an edge or corner "
         "they share; pieces may touch only at shared edges and vertices, and no piece may pass through another or "
         "itself."},
        {"triangle mesh given twice", refusal<SolvarTriMesh>, cube(),
         set(G, "indices", indices + ", " + indices.substr(1) + "]"),
         "Input error: the triangle mesh gives triangle 0 twice: triangle 12 has the same three points, wound the "
         "same way; every triangle must be given once."},
        {"triangle mesh with a fin", refusal<SolvarTriMesh>, cube(),
         [=](Document& d) {
             // Two triangles on the same three points, wound oppositely. Every edge is used once
             // in each direction and the enclosed volume is zero, so neither the closedness nor
             // the total volume reveals the fin; it takes the comparison of triangles by their
             // points.
             Document::set(d.geometry, "vertices", vertices + ", [30, 0, 0], [40, 0, 0], [30, 10, 0]]");
             Document::set(d.geometry, "indices", indices + ", [8, 9, 10], [8, 10, 9]]");
         },
         "Input error: the triangle mesh gives triangle 12 twice: triangle 13 has the same three points, wound the "
         "other way, a sheet seen from both sides or a face that two pieces share; the inside test cannot tell which "
         "side is material, so pieces may touch only at edges and vertices."},
        // A vertex computed twice: the copies are one point.
        {"triangle mesh with a vertex copy a few ulps away", refusal<SolvarTriMesh>, cube(),
         [=](Document& d) {
             Document::set(d.geometry, "vertices", vertices + ", [20.000000000000004, 20, 20]]");
             // Drops the last nine characters, the triple [1, 6, 5], and puts [1, 8, 5] in its
             // place. Vertex 8 lies one unit in the last place beside vertex 6, so the mesh is
             // closed only if the two count as one point.
             Document::set(d.geometry, "indices", indices.substr(0, indices.size() - 9) + "[1, 8, 5]]");
         },
         ""},
        {"triangle mesh with a real gap", refusal<SolvarTriMesh>, cube(),
         [=](Document& d) {
             // The same replacement with a copy 1e-7 angstrom away. That is far more than the
             // merging distance of about 2e-11, so the edge stays open, and the message adds the
             // near match with its distance as a hint.
             Document::set(d.geometry, "vertices", vertices + ", [20.0000001, 20, 20]]");
             Document::set(d.geometry, "indices", indices.substr(0, indices.size() - 9) + "[1, 8, 5]]");
         },
         "Input error: the triangle mesh is not closed and consistently wound: the edge from vertex 6 to vertex 1, "
         "in triangle 10, is used once and the edge from vertex 1 to vertex 6 not at all; every edge must be used as "
         "often in one direction as in the other. The edge from vertex 1 to vertex 8, in triangle 11, nearly matches "
         "it, its ends 0 and 1e-07 from vertex 1 and vertex 6 (in units of ANGSTROM), but vertices are one point "
         "only when nearer than about 2e-11."},
        {"mesh barrier negative", refusal<Mesh2D>, triangles(), set(G, "energy_barrier_thickness", "-2.5"),
         "Input error: geometry_input.energy_barrier_thickness is -2.5 in units of ANGSTROM; it must be "
         "non-negative and finite."},
        {"triangle factor NaN", refusal<Mesh2D>, triangles(),
         set(G, "electronic_stopping_correction_factors", "[nan, 1.0]"),
         "Input error: geometry_input.electronic_stopping_correction_factors of triangle 0 is NaN; it must be "
         "non-negative and finite."},

        // Potentials that vanish or make no sense: the first collision took 276 eV.
        {"Lennard-Jones sigma of 0", refusal<Mesh0D>, flat,
         models("{LENNARD_JONES_12_6 = {sigma = 0.0, epsilon = 1.6e-21}}", "{POLYNOMIAL = [1e-30]}"),
         "Input error: interaction_potential[0][0] is LENNARD_JONES_12_6 with sigma = 0; it must be positive and "
         "finite."},
        {"polynomial complex_threshold negative", refusal<Mesh0D>, flat,
         models("{LENNARD_JONES_12_6 = {sigma = 3.4e-10, epsilon = 1.6e-21}}", "{POLYNOMIAL = [-1.0]}"),
         "Input error: root_finder[0][0] is POLYNOMIAL with complex_threshold = -1; it must be non-negative and "
         "finite."},
        {"potential parameter not finite", refusal<Mesh0D>, flat,
         models("{MORSE = {D = 8e-20, alpha = 1.5e10, r0 = inf}}", cpr),
         "Input error: interaction_potential[0][0] is MORSE with r0 = inf; it must be non-negative and finite."},
        {"Morse with D = 0 stays allowed", refusal<Mesh0D>, flat,
         models("{MORSE = {D = 0.0, alpha = 1.5e10, r0 = 2.5e-10}}", cpr), ""},

        // Settings that make cascades endless or steps effectively endless.
        {"Gauss-Mehler without points", refusal<Mesh0D>, flat,
         set(O, "scattering_integral", "[[{GAUSS_MEHLER = {n_points = 0}}]]"),
         "Input error: scattering_integral[0][0] is GAUSS_MEHLER with n_points = 0; it needs at least one point."},
        {"weak collisions at the limit", refusal<Mesh0D>, flat, set(O, "weak_collision_order", "1000"), ""},
        {"weak collisions beyond the limit", refusal<Mesh0D>, flat, set(O, "weak_collision_order", "1001"),
         "Input error: weak_collision_order = 1001 is above the limit of 1000."},

        // The operating system would cut the name, and all eight files would be one.
        {"name with a NUL", refusal<Mesh0D>, flat, set(O, "name", R"("run\u0000_")"),
         "Input error: name holds a NUL character at position 3; output file names cannot contain one."},

        // The TOML reader's stack overflowed. The line is shown 80 characters on each side of the column: a key
        // of a million parts put two megabytes on standard error.
        {"a very deep key", refusal<Mesh0D>, flat, set(O, deep_key, "1"),
         parse_failure + "TOML parse error at line 3, column 513\n  |\n3 | \u2026" + deep_key.substr(432, 161) +
             "\u2026\n  |" + std::string(82, ' ') +
             "^\nkey of 300 parts; keys and table headers may have at most 256 parts\n"},
        // A stream of them was read to the size limit; reading stops at the first, refused where it stands.
        {"a NUL byte", refusal<Mesh0D>, flat, set(O, "name", std::string("\"run\0_\"", 7)),
         parse_failure + "TOML parse error at line 2, column 12\n  |\n2 | name = \"run\n  |            ^\nError "
                         "while parsing string: unescaped control characters other than TAB (U+0009) are "
                         "explicitly prohibited\n"},
        // Ran as a uniform range without a word.
        {"a typo inside a sampled quantity", refusal<Mesh0D>, flat,
         set(P, "E", "[{min = 900.0, max = 1100.0, stdd = 5.0}]"), "",
         "Input warning: unknown key `stdd` in [particle_parameters.E] at line 18 is ignored.\n"},
        // Ran as the uniform range; the typo is warned about first.
        {"a sampled quantity of both laws", refusal<Mesh0D>, flat,
         set(P, "E", "[{min = 900, max = 1100, mean = 1000, stdd = 5}]"),
         parse_failure + "TOML parse error at line 18, column 6\n   |\n18 | E = [{min = 900, max = 1100, mean = "
                         "1000, stdd = 5}]\n   |      " + std::string(46, '^') +
             "\nparticle_parameters.E of incident species 0 holds `min`, `max` and `mean`: a uniform range {min, "
             "max} and a normal law {mean, std} at once; give one of them\n",
         "Input warning: unknown key `stdd` in [particle_parameters.E] at line 18 is ignored.\n"},

        // A material species without a density ran as a target without it: SiO2 as pure Si, exit 0.
        {"0D density list shorter than the species", refusal<Mesh0D>, flat, silica("[0.02205]"), "",
         "Input warning: geometry_input.densities has 1 entry for the 2 species of the material; species 1 (Z = 8) "
         "takes no part.\n"},
        {"1D, once for every layer", refusal<Mesh1D>, layers(), silica("[[0.02205], [0.04994]]"), "",
         "Input warning: geometry_input.densities of layer 0 has 1 entry for the 2 species of the material; "
         "species 1 (Z = 8) takes no part.\n"},
        {"2D, once for every triangle", refusal<Mesh2D>, triangles(), silica("[[0.02205], [0.02205]]"), "",
         "Input warning: geometry_input.densities of triangle 0 has 1 entry for the 2 species of the material; "
         "species 1 (Z = 8) takes no part.\n"},
        {"two species left out, ahead of a later refusal", refusal<Sphere>, sphere(),
         [=](Document& d) {
             // Applies the two-species setup and then lengthens the material lists to three
             // species, leaving one density. The warning must list species 1 and 2 together. The
             // weak collision order beyond its limit then refuses the input, which shows that the
             // warning is already out when a later check fails.
             silica("[0.02205]")(d);
             for (const char* key : {"Eb", "Es", "Ec", "Z", "m"}) Document::set(d.material, key, "[14, 8, 7]");
             Document::set(d.options, "weak_collision_order", "1001");
         },
         "Input error: weak_collision_order = 1001 is above the limit of 1000.",
         "Input warning: geometry_input.densities has 1 entry for the 3 species of the material; species 1 (Z = 8) "
         "and 2 (Z = 7) take no part.\n"},
        {"every species with a density", refusal<Mesh0D>, flat, silica("[0.02205, 0.0441]"), ""},
    };
    for (const NonsenseCase& c : cases) {
        Document document;
        // The section is replaced before the change is applied, since the change edits keys of
        // this very geometry; the other way round it would be lost.
        if (!c.geometry.empty()) document.geometry = c.geometry;
        c.change(document);
        ::testing::internal::CaptureStderr();
        // Standard error is captured from just before this call, so the text compared below
        // belongs to this one assembly.
        EXPECT_EQ(c.assemble(document.text()), c.message) << c.what;
        // Fetching the text also ends the capture. It has to happen in every round, because
        // GoogleTest allows one capture of standard error at a time. Rows without a warning
        // compare with "", so an unexpected warning fails them too.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning) << c.what;
    }
}

// Every ring of a polygon target, given by points or by indices into them, must enclose an area.
TEST(InputNonsense, PolygonsThatEncloseNothing) {
    const auto G = &Document::geometry;
    const std::string needs = "; a polygon needs at least three, not all on one line.";
    const std::string simple = "; a polygon's edges may meet only where neighbours share a corner.";
    // Three kinds of outcome are covered. Too few points or points on one line enclose nothing,
    // and [0, 2, 0] counts as such because it has two distinct points. Edges that overlap, cross
    // or touch are refused by name: the bow-tie's diagonals cross at (50, 0). Harmless redundancy
    // passes, namely a closing point, repeated neighbours and a corner in the middle of a straight
    // side. For boundary, the message names indices into points, so [0, 1, 2, 1] speaks of the
    // edge from point 2 to point 1.
    const std::vector<NonsenseCase> cases = {
        {"2D boundary of two indices", refusal<Mesh2D>, triangles(), set(G, "boundary", "[0, 1]"),
         "Input error: geometry_input.boundary has 2 points" + needs},
        // It failed only after the files existed ("closest point routine failed").
        {"homogeneous 2D without points", refusal<HomogeneousMesh2D>, homogeneous(), set(G, "points", "[]"),
         "Input error: geometry_input.points has 0 points" + needs},
        {"2D without a simulation boundary", refusal<Mesh2D>, triangles(), set(G, "simulation_boundary_points", "[]"),
         "Input error: geometry_input.simulation_boundary_points has 0 points" + needs},
        {"simulation boundary on one line", refusal<HomogeneousMesh2D>, homogeneous(),
         set(G, "simulation_boundary_points", "[[-20.0, -60.0], [110.0, -60.0], [45.0, -60.0]]"),
         "Input error: geometry_input.simulation_boundary_points has 3 points on one line, which enclose no area" +
             needs},
        {"2D boundary of two points, closed", refusal<Mesh2D>, triangles(), set(G, "boundary", "[0, 2, 0]"),
         "Input error: geometry_input.boundary has 3 points on one line, which enclose no area" + needs},
        {"a triangle encloses an area", refusal<HomogeneousMesh2D>, homogeneous(),
         set(G, "points", "[[0.0, -50.0], [100.0, 0.0], [0.0, 50.0]]"), ""},
        // Not on one line, yet nothing or parts wound against each other: every ion passed untouched.
        {"homogeneous 2D points doubling back", refusal<HomogeneousMesh2D>, homogeneous(),
         set(G, "points", "[[0, -50], [100, -50], [100, 50], [100, -50]]"),
         "Input error: geometry_input.points is not a simple polygon: its edge from point 1 to point 2 overlaps its "
         "edge from point 2 to point 3" + simple},
        // Named by the indices into points.
        {"2D boundary doubling back", refusal<Mesh2D>, triangles(), set(G, "boundary", "[0, 1, 2, 1]"),
         "Input error: geometry_input.boundary is not a simple polygon: its edge from point 1 to point 2 overlaps its "
         "edge from point 2 to point 1" + simple},
        {"bow-tie", refusal<HomogeneousMesh2D>, homogeneous(),
         set(G, "points", "[[0.0, -50.0], [100.0, 50.0], [100.0, -50.0], [0.0, 50.0]]"),
         "Input error: geometry_input.points is not a simple polygon: its edge from point 0 to point 1 crosses its "
         "edge from point 2 to point 3" + simple},
        {"simulation boundary back along a non-neighbour", refusal<HomogeneousMesh2D>, homogeneous(),
         set(G, "simulation_boundary_points",
             "[[-20, -60], [110, -60], [110, 60], [50, 60], [50, -60], [20, -60], [20, 70], [-20, 70]]"),
         "Input error: geometry_input.simulation_boundary_points is not a simple polygon: its edge from point 0 to "
         "point 1 overlaps its edge from point 4 to point 5" + simple},
        // Two triangles that share a corner: the edges there are not neighbours.
        {"touching itself at a corner", refusal<HomogeneousMesh2D>, homogeneous(),
         set(G, "points", "[[0, -50], [100, -50], [50, 0], [100, 50], [0, 50], [50, 0]]"),
         "Input error: geometry_input.points is not a simple polygon: its edge from point 2 to point 3 touches its "
         "edge from point 5 to point 0" + simple},
        {"a closing point and repeated points", refusal<HomogeneousMesh2D>, homogeneous(),
         set(G, "points", "[[0, -50], [100, -50], [100, -50], [100, 50], [0, 50], [0, 50], [0, -50]]"), ""},
        {"2D boundary closed, with a repeated index", refusal<Mesh2D>, triangles(),
         set(G, "boundary", "[0, 1, 1, 2, 3, 0]"), ""},
        {"a corner on a straight run", refusal<HomogeneousMesh2D>, homogeneous(),
         set(G, "points", "[[0, -50], [50, -50], [100, -50], [100, 50], [0, 50]]"), ""},
    };
    // Here the geometry is always replaced, as each row brings its own section, and only the
    // report is compared; warnings are not captured.
    for (const NonsenseCase& c : cases) {
        Document document;
        document.geometry = c.geometry;
        c.change(document);
        EXPECT_EQ(c.assemble(document.text()), c.message) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The bundled examples assemble for their geometry types.

template <class G>
void expect_example(const std::string& name) {
    // Reads an example where it lies, without a temporary copy. CORVANE_EXAMPLES is a macro
    // supplied by the build and must be a string literal or convertible to std::string. An Error
    // is turned into a failure with its full report, so one broken example does not keep the
    // others from being tried.
    try {
        const RunInput<G> run = input::input<G>(std::string(CORVANE_EXAMPLES) + "/" + name);
        // Acceptance alone would not notice an example that yields nothing to simulate, so at
        // least one ion and one target species are demanded.
        EXPECT_GT(run.particles.size(), 0u) << name;
        EXPECT_FALSE(run.material.m().empty()) << name;
    } catch (const Error& error) {
        ADD_FAILURE() << name << ":\n" << error.report();
    }
}

TEST(InputExamples, EveryExampleAssembles) {
    // Each example is tied to the geometry type it was written for. Read as another type, it could
    // fail to parse for lack of that type's keys, as the 1D document read as 2D does above.
    expect_example<Mesh0D>("argon_on_copper_0d.toml");
    expect_example<Mesh1D>("helium_on_tungsten_1d.toml");
    expect_example<Mesh2D>("boron_into_silicon_2d.toml");
    expect_example<HomogeneousMesh2D>("hydrogen_on_nickel_homogeneous2d.toml");
    expect_example<Sphere>("argon_on_gold_sphere.toml");
    expect_example<SolvarBall>("argon_on_gold_ball.toml");
    expect_example<SolvarTriMesh>("helium_on_tungsten_trimesh.toml");
}

} // namespace
} // namespace corvane
