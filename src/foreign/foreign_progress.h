#pragma once
// The process-wide progress and cancel state that foreign listing and
// extraction publish to the windows.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace quobra::foreign_progress {

std::atomic<bool>& cancel_requested();
std::atomic<std::uint64_t>& files_done();
std::atomic<std::uint64_t>& bytes_done();
std::atomic<std::uint64_t>& bytes_total();
// Replaces the name the windows show as the current file.
void set_current_entry_name(std::string name);
std::string current_entry_name();

}  // namespace quobra::foreign_progress
