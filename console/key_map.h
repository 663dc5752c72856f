#pragma once
// What each key does in the line editor: the one table from a key (a typed
// byte, control bytes included, or a named key with its modifiers) to an
// edit action.
#include "console/line_editor.h"
#include "platform/keys/keys.h"

namespace quorvex {

EditKey EditKeyFor(const Key& key);

}  // namespace quorvex
