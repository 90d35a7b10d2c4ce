#pragma once
// The name of an error's type as the source writes it, for reports of failures.
#include <exception>
#include <string>
#include <typeinfo>

#include <boost/core/demangle.hpp>

namespace Valdrome::Platform {

// "std::runtime_error" for a std::runtime_error; the name the compiler gave it when it cannot be
// read back.
inline std::string TypeNameOf(const std::exception& error) { return boost::core::demangle(typeid(error).name()); }

}  // namespace Valdrome::Platform
