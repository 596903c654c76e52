/*
 * A fake settings registry for the dialog tests: integer and string
 * settings registered by name, each setter keeping the value (or refusing
 * the values a test names), and a log of every write in order.
 */
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/resources.h"

namespace uitest {

class FakeSettings {
public:
    // Registers each name with its factory value; 0, -1 when a name was taken.
    int add_ints(const std::vector<std::pair<std::string, int>> &settings)
    {
        std::vector<ResourceIntDecl> table;
        for (const auto &s : settings) {
            Int &slot = ints_.emplace_back();
            slot.owner = this;
            slot.name = s.first;
            table.push_back({slot.name.c_str(), s.second, RES_EVENT_NONE, 0, &slot.value, set_int, &slot});
        }
        table.push_back({nullptr, 0, 0, 0, nullptr, nullptr, nullptr});
        return resources_register_int(table.data());
    }

    int add_strings(const std::vector<std::pair<std::string, std::string>> &settings)
    {
        std::vector<ResourceStringDecl> table;
        for (const auto &s : settings) {
            Str &slot = strings_.emplace_back();
            slot.owner = this;
            slot.name = s.first;
            slot.factory = s.second;
            table.push_back({slot.name.c_str(), slot.factory.c_str(), RES_EVENT_NONE, nullptr, &slot.value, set_string,
                             &slot});
        }
        table.push_back({nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr});
        return resources_register_string(table.data());
    }

    // The setter of name refuses value from now on.
    void refuse(const std::string &name, int value) { refused_.insert({name, value}); }

    // "Name=value" for every write since the last clear, in order.
    std::vector<std::string> writes;

private:
    struct Int {
        FakeSettings *owner;
        std::string name;
        int value = 0;
    };
    struct Str {
        FakeSettings *owner;
        std::string name, factory, held;
        char *value = nullptr;
    };

    static int set_int(int value, void *param)
    {
        Int *slot = static_cast<Int *>(param);
        if (slot->owner->refused_.count({slot->name, value})) {
            return -1;
        }
        slot->value = value;
        slot->owner->writes.push_back(slot->name + "=" + std::to_string(value));
        return 0;
    }

    static int set_string(const char *value, void *param)
    {
        Str *slot = static_cast<Str *>(param);
        slot->held = value ? value : "";
        slot->value = const_cast<char *>(slot->held.c_str());
        slot->owner->writes.push_back(slot->name + "=" + slot->held);
        return 0;
    }

    std::deque<Int> ints_;
    std::deque<Str> strings_;
    std::set<std::pair<std::string, int>> refused_;
};

} // namespace uitest
