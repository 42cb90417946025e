#pragma once
// Test support only: a fresh temporary folder and environment variables that
// are put back when the test ends. Tests that use it must not run threads that
// read the environment meanwhile.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace quobra::testing_support {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quobra-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    path_ = made;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Remembers each variable the first time it is changed and restores it.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
  }

 private:
  void remember(const std::string& name) {
    if (saved_.count(name)) return;
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

struct ProgramRun {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out, err;
};

// Runs a program with the environment of the test plus the given changes (an
// empty optional unsets), in the given folder, and collects its output.
inline ProgramRun run_program(const std::vector<std::string>& argv,
                              const std::map<std::string, std::optional<std::string>>& env_changes = {},
                              const std::filesystem::path& cwd = {}) {
  TempFolder capture;
  const std::filesystem::path out = capture.path() / "out", err = capture.path() / "err";
  pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    for (const auto& [name, value] : env_changes) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}

// The test helper program that stands in for the archiver's start-up.
inline std::filesystem::path desktop_probe_program() {
#ifdef QUOBRA_BINARY_DIR
  return std::filesystem::path(QUOBRA_BINARY_DIR) / "src/desktop/desktop_probe";
#else
  return {};
#endif
}

}  // namespace quobra::testing_support
