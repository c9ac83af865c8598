// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace zelmarin {

// A list asked for an element it does not have ("Invalid item index").
class EListError : public std::out_of_range {
public:
    explicit EListError(const std::string& message) : std::out_of_range(message) {}
};

} // namespace zelmarin
