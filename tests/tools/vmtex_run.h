// Running the vmtex program from a test: a fresh temporary folder per test, the tool run on a
// command line with its exit code, standard output and standard error read back, and small file
// helpers for the fixtures.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vellomir::test {

struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

class VmtexRunTest : public ::testing::Test {
 protected:
  using Bytes = std::vector<uint8_t>;

  void SetUp() override {
    char pattern[] = "/tmp/vmtex-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs `vmtex ARGS` (ARGS as the shell reads them). The output files are removed again, so
  // the folder holds only what the tool left.
  ToolRun Vmtex(const std::string& args) {
    const std::string out = Path("stdout.txt"), err = Path("stderr.txt");
    // Under a time limit: a tool that waits (on a FIFO, say) fails the test instead of
    // stalling the suite.
    const std::string command = std::string("timeout 120 '") + VMTEX_PATH + "' " + args + " >'" +
                                out + "' 2>'" + err + "' </dev/null";
    ToolRun run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  void Write(const std::string& name, const void* data, size_t size) {
    std::ofstream f(Path(name), std::ios::binary);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  void Write(const std::string& name, const Bytes& bytes) {
    Write(name, bytes.data(), bytes.size());
  }

  std::filesystem::path dir_;
};

}  // namespace vellomir::test
