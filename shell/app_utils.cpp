#include "shell/app_utils.h"

#include <optional>

namespace ostrivan {

namespace {
std::optional<std::filesystem::path>& root_override()
{
    static std::optional<std::filesystem::path> root;
    return root;
}
}  // namespace

std::filesystem::path resource_root()
{
    if (root_override())
        return *root_override();
    return std::filesystem::current_path();
}

void set_resource_root(const std::filesystem::path& root)
{
    root_override() = root;
}

std::filesystem::path resource_path(const std::filesystem::path& relative_path)
{
    if (relative_path.is_absolute())
        return relative_path;
    return resource_root() / relative_path;
}

}  // namespace ostrivan
