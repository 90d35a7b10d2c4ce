#pragma once
// The contracts of the object types, fixed at build time: each type lists its members beside its
// definition with BOOST_DESCRIBE_STRUCT, in declaration order, and a member's JSON name is its
// declared name. The reader and the writer both walk these lists.
#include <string_view>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

namespace Valdrome::Contracts {

// Only the types that list their members have a contract.
template <class T>
concept ObjectType = boost::describe::has_describe_members<T>::value;

// Calls visit(name, pointer to member) for each member of T in declaration order.
template <ObjectType T, class Visit>
constexpr void ForEachMember(Visit&& visit) {
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
        [&](auto member) { visit(std::string_view(decltype(member)::name), decltype(member)::pointer); });
}

}  // namespace Valdrome::Contracts
