// RoomSchema.h -- every room operation's parameters, declared once for the relay and the client alike.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "net/Message.h"

namespace orva::net {

// Who sends a message. Rpc, Instantiate and State travel both ways with different parameters.
enum class Side : uint8_t { Client, Relay };

enum class ParamType : uint8_t { Int, Bool, String, Bytes, Array, Table, Vector3, Quaternion, Any };

// One parameter: for Int the range of its value, for String, Bytes, Array and Table the range of its
// size; `name` is what a refusal calls it.
struct ParamRule {
    Key key;
    ParamType type;
    bool required;
    const char* name;
    int64_t min = INT64_MIN;
    int64_t max = INT64_MAX;
};

struct OperationRule {
    Op op;
    Side from;
    std::initializer_list<ParamRule> params;
};

// The declaration of `op` as sent by `from`; nullptr when that side never sends it.
const OperationRule* FindOperation(Op op, Side from);

// Checks m against its operation's declaration before anything acts on it: the sending side, each
// required parameter, and the type and range of every declared one. Parameters the declaration does
// not name are left alone (the relay overwrites what it owns, such as Sender). False with the first
// fault in *why.
bool CheckMessage(const Message& m, Side from, std::string* why);

}  // namespace orva::net
