#pragma once
// Shared functions of the application shell.

#include <filesystem>
#include <string>

namespace ostrivan {

// The folder the program's own files lie below (hesk/resources/,
// hesk/app_support/): the working folder unless set otherwise. Tests point
// it at a temporary folder.
std::filesystem::path resource_root();
void set_resource_root(const std::filesystem::path& root);

// The resource folder joined with `relative_path`; an absolute path comes
// back unchanged. No check that the result exists.
std::filesystem::path resource_path(const std::filesystem::path& relative_path);

}  // namespace ostrivan
