#pragma once
// Runs a script under Debian's /usr/bin/python3 (where python3-argon2 and
// python3-nacl live) and returns what it printed. A missing interpreter or
// module fails the test loudly instead of skipping it.

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace quobra::testing {

inline std::string run_python(const std::string& script, const std::string& args = "") {
  const std::string path = ::testing::TempDir() + "quobra_crypto_oracle.py";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << script;
  }
  std::string command = "/usr/bin/python3 " + path + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start /usr/bin/python3";
    return {};
  }
  std::string output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << "oracle failed (python3-argon2 / python3-nacl installed?):\n" << output;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

inline std::string to_hex(const std::uint8_t* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    hex.push_back(digits[data[i] >> 4]);
    hex.push_back(digits[data[i] & 15]);
  }
  return hex;
}

}  // namespace quobra::testing
