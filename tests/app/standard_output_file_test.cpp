// Standard output opened onto a file the run reads (the shell's ">>" or
// "1<>") refuses the run before it starts, whatever would be written there:
// the summary, or an export named "-" or by a name that is standard output.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/dyno_process.hpp"
#include "fixtures/scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::testing::DynoProcess;
using velmok::testing::ScratchFolder;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StandardOutputFile, AFileTheRunReadsAsStandardOutputRefusesTheRun) {
    ScratchFolder scratch("velmok_stdout_file");
    enum class Target { Configuration, Map, Fuel };
    struct Case {
        const char* what;
        std::vector<std::string> options;  // "{cfg}" stands for the configuration's path
        Target target;                     // what standard output is opened on
        int flags;
        const char* named;  // how the refusal names the file
    };
    const int append = O_WRONLY | O_APPEND;
    const Case cases[] = {
        {"the summary alone", {}, Target::Configuration, append, "the configuration file"},
        {"--csv naming the configuration", {"--csv", "{cfg}"}, Target::Configuration, append, "the configuration file"},
        {"--json naming the configuration", {"--json", "{cfg}"}, Target::Configuration, append,
         "the configuration file"},
        {"--csv /dev/stdout", {"--csv", "/dev/stdout"}, Target::Configuration, append, "the configuration file"},
        {"--csv -", {"--csv", "-"}, Target::Configuration, append, "the configuration file"},
        {"the summary into the compressor map", {}, Target::Map, append,
         "the file forced_induction.turbo.compressor_map names"},
        {"the summary over the fuel file", {}, Target::Fuel, O_WRONLY, "the file fuel.properties_file names"},
    };
    const fs::path data = fs::path(VELMOK_SOURCE_DIR) / "data";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case its own copies: the turbocharged example beside its
        // compressor map, or the E85 example beside its fuel file.
        const fs::path dir = scratch / std::to_string(n++);
        fs::create_directory(dir);
        fs::path config, read;
        if (c.target == Target::Fuel) {
            read = dir / "e85_blend.json";
            fs::copy_file(data / "fuels/e85_blend.json", read);
            auto doc = nlohmann::json::parse(contentOf(data / "examples/e85_fuel_file_inline4.json"));
            doc["fuel"]["properties_file"] = read.filename().string();
            config = dir / "e85.json";
            std::ofstream(config) << doc.dump(4);
        } else {
            const fs::path map = dir / "map.csv";
            fs::copy_file(data / "maps/small_turbo_compressor.csv", map);
            auto doc = nlohmann::json::parse(contentOf(data / "examples/turbo_inline4_ecu.json"));
            doc["forced_induction"]["turbo"]["compressor_map"] = map.filename().string();
            config = dir / "cfg.json";
            std::ofstream(config) << doc.dump(4);
            read = c.target == Target::Map ? map : config;
        }
        const std::string before = contentOf(read);
        std::vector<std::string> args{"--test", "static"};
        for (const std::string& option : c.options) args.push_back(option == "{cfg}" ? config.string() : option);
        args.push_back(config.string());

        DynoProcess p(args, read.string(), false, c.flags);
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(p.finish(), 2) << p.err();
        EXPECT_EQ(p.err().rfind(std::string("Refused: standard output is ") + c.named, 0), 0u) << p.err();
        EXPECT_EQ(p.err().find("%] "), std::string::npos) << "the run started";
        EXPECT_TRUE(contentOf(read) == before) << "the file changed";
    }
}

}  // namespace
