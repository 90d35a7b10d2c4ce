#pragma once
// What the reader needs to fill an object type of a layer above it: a form per type, made from the
// type's member list, that says where the value of each member name goes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "contracts/Contracts.hpp"
#include "contracts/DateTime.hpp"
#include "contracts/Text.hpp"

namespace Valdrome::Contracts {

// What a value read at a place becomes. Objects and nullable values are targets of type
// std::optional<T>, so that null can leave them absent.
enum class Kind : unsigned char {
    Skip,
    Bool,
    NullableBool,
    Int32,
    UInt16,
    UInt64,
    Text,
    TextList,
    TextListEntry,
    DateTimeOffset,
    TimeSpan,
    Object,
    RecordMap,
};

struct ObjectForm;

struct Place {
    Kind Form = Kind::Skip;
    void* Target = nullptr;
    // The form of the object, for Kind::Object.
    const ObjectForm* Object = nullptr;
    // The member name, for error reports.
    std::string_view Name;
};

struct ObjectForm {
    // Makes the std::optional<T> at target hold a new T with its defaults; gives the T.
    void* (*Emplace)(void* target);
    // Leaves the std::optional<T> at target empty.
    void (*Reset)(void* target);
    // Where the value of the member named key goes in the T at object; Skip when T has none.
    Place (*Find)(void* object, std::string_view key);
};

template <class T> inline constexpr Kind KindOf = Kind::Skip;
template <> inline constexpr Kind KindOf<bool> = Kind::Bool;
template <> inline constexpr Kind KindOf<std::optional<bool>> = Kind::NullableBool;
template <> inline constexpr Kind KindOf<int32_t> = Kind::Int32;
template <> inline constexpr Kind KindOf<uint16_t> = Kind::UInt16;
template <> inline constexpr Kind KindOf<uint64_t> = Kind::UInt64;
template <> inline constexpr Kind KindOf<Valdrome::Text> = Kind::Text;
template <> inline constexpr Kind KindOf<TextList> = Kind::TextList;
template <> inline constexpr Kind KindOf<Valdrome::DateTimeOffset> = Kind::DateTimeOffset;
template <> inline constexpr Kind KindOf<Valdrome::TimeSpan> = Kind::TimeSpan;

template <ObjectType T>
const ObjectForm& FormOf();

// A member that holds an object holds it as std::optional<T>.
template <class Field>
struct OptionalObject : std::false_type {};
template <ObjectType T>
struct OptionalObject<std::optional<T>> : std::true_type {
    using Type = T;
};

template <class Field>
Place PlaceOf(Field& field, std::string_view name) {
    if constexpr (OptionalObject<Field>::value) {
        return {Kind::Object, &field, &FormOf<typename OptionalObject<Field>::Type>(), name};
    } else {
        static_assert(KindOf<Field> != Kind::Skip, "every member type has a value form");
        return {KindOf<Field>, &field, nullptr, name};
    }
}

template <ObjectType T>
Place FindMember(void* object, std::string_view key) {
    Place place;
    ForEachMember<T>([&](std::string_view name, auto member) {
        if (place.Target == nullptr && name == key) place = PlaceOf(static_cast<T*>(object)->*member, name);
    });
    return place;
}

template <ObjectType T>
const ObjectForm& FormOf() {
    static constexpr ObjectForm form{
        [](void* target) -> void* { return &static_cast<std::optional<T>*>(target)->emplace(); },
        [](void* target) { static_cast<std::optional<T>*>(target)->reset(); },
        &FindMember<T>,
    };
    return form;
}

// The root of a text that holds one T.
template <ObjectType T>
Place RootOf(std::optional<T>& result) {
    return {Kind::Object, &result, &FormOf<T>(), {}};
}

// Reads the one JSON value of utf8 into root under the registry's own options; throws JsonError.
void ReadInto(std::string_view utf8, const Place& root);

}  // namespace Valdrome::Contracts
