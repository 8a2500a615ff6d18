#pragma once
// The user's directories by the desktop's conventions (the XDG base directories and the
// user-dirs file), decided in this one place for the whole program. Each answer is an
// absolute path without a trailing "/", or empty when the environment names no home at all.

#include <string>

namespace xdg {

/// $XDG_DATA_HOME when it is absolute, else ~/.local/share.
std::string dataHome();

/// $XDG_CONFIG_HOME when it is absolute, else ~/.config.
std::string configHome();

/// The pictures folder: $XDG_PICTURES_DIR when it is absolute, else the XDG_PICTURES_DIR line
/// of user-dirs.dirs in $XDG_CONFIG_HOME (else ~/.config) with "$HOME" expanded, else
/// ~/Pictures.
std::string picturesDir();

}  // namespace xdg
