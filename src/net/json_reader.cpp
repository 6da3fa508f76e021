#include "net/json_reader.h"

#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Builds the value from nlohmann's parse events, as its own DOM builder does, with two
// differences: the limits are checked, and an ordered object finds a repeated member
// name through an index of its own instead of comparing it with every earlier name
// (which made a wide object cost the square of its member count).
template <class Json>
class LimitedBuilder {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    LimitedBuilder(Json& root, const JsonLimits& limits) : root_(root), limits_(limits) {}

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(number_integer_t value) { return add(value); }
    bool number_unsigned(number_unsigned_t value) { return add(value); }
    bool number_float(number_float_t value, const string_t&) { return add(value); }
    bool string(string_t& value) { return add(value); }
    bool binary(binary_t& value) { return add(Json::binary(value)); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name)
    {
        Open& top = open_.back();
        if (++top.names_read > limits_.max_object_members)
            throw JsonLimitError("JSON object with more than " + std::to_string(limits_.max_object_members)
                                 + " members");
        auto& members = top.value->template get_ref<object_t&>();
        if constexpr (KEEPS_ORDER) {
            const std::size_t at = place_of(top, members, name);
            if (at == members.size())
                members.emplace_back(name, Json());
            member_ = &(members.begin() + static_cast<std::ptrdiff_t>(at))->second;
        } else {
            member_ = &members[name];
        }
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

private:
    using object_t = typename Json::object_t;
    // ordered_json's object is a vector of members searched from the front.
    static constexpr bool KEEPS_ORDER = std::is_base_of_v<std::vector<typename object_t::value_type,
                                                                      typename object_t::allocator_type>,
                                                          object_t>;

    // Objects up to this many members are searched from the front, as nlohmann does;
    // a larger one gets its index.
    static constexpr std::size_t SMALL_OBJECT = 16;

    struct Open {
        Json* value = nullptr;
        std::size_t names_read = 0;  // repeats included
        std::map<string_t, std::size_t, std::less<>> places;  // large ordered objects: name -> place
    };

    // The place of member `name` in an ordered object, or members.size() when it is new
    // (the index then already holds it at that place).
    static std::size_t place_of(Open& top, const object_t& members, const string_t& name)
    {
        if (members.size() < SMALL_OBJECT) {
            std::size_t at = 0;
            while (at < members.size() && (members.begin() + static_cast<std::ptrdiff_t>(at))->first != name)
                ++at;
            return at;
        }
        if (top.places.empty()) {
            for (std::size_t at = 0; at < members.size(); ++at)
                top.places.emplace((members.begin() + static_cast<std::ptrdiff_t>(at))->first, at);
        }
        return top.places.try_emplace(name, members.size()).first->second;
    }

    // Where the next value goes: the root, the end of the innermost array, or the
    // member whose name came last.
    template <class Value>
    Json* place(Value&& value)
    {
        if (open_.empty()) {
            root_ = Json(std::forward<Value>(value));
            return &root_;
        }
        Json& parent = *open_.back().value;
        if (parent.is_array()) {
            auto& items = parent.template get_ref<typename Json::array_t&>();
            items.emplace_back(std::forward<Value>(value));
            return &items.back();
        }
        *member_ = Json(std::forward<Value>(value));
        return member_;
    }

    template <class Value>
    bool add(Value&& value)
    {
        place(std::forward<Value>(value));
        return true;
    }

    bool open(typename Json::value_t type)
    {
        if (open_.size() >= limits_.max_depth)
            throw JsonLimitError("JSON nesting deeper than " + std::to_string(limits_.max_depth) + " levels");
        Json* const value = place(type);
        open_.emplace_back();
        open_.back().value = value;
        return true;
    }

    bool close()
    {
        open_.pop_back();
        return true;
    }

    Json& root_;
    const JsonLimits& limits_;
    std::vector<Open> open_;
    Json* member_ = nullptr;
};

}  // namespace

template <class Json>
Json read_json(std::string_view text, const JsonLimits& limits)
{
    Json root;
    LimitedBuilder<Json> builder(root, limits);
    Json::sax_parse(text.data(), text.data() + text.size(), &builder);
    return root;
}

template nlohmann::json read_json<nlohmann::json>(std::string_view, const JsonLimits&);
template nlohmann::ordered_json read_json<nlohmann::ordered_json>(std::string_view, const JsonLimits&);
