#pragma once
// The JSON answer of the endpoints: the product's documents through the contracts registry.
#include <string>

#include "contracts/Meta.hpp"
#include "platform/http/Results.hpp"

namespace Valdrome::Routes {

// 200, "application/json; charset=utf-8", the value written with the relaxed escaping.
template <class T>
Platform::ResultPtr JsonResult(const T& value) {
    std::string body;
    Meta::Write(body, value, Escaping::Relaxed);
    return Platform::Results::JsonText(std::move(body));
}

}  // namespace Valdrome::Routes
