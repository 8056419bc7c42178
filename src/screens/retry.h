// The retry key: in the racing, pause and end-of-race screens one key
// starts the race just run again from the start line, on the course already
// loaded. It books the race first as the race selection would: in a cup not
// yet complete it costs a life exactly as a lost race does (and with no life
// left, or after a win, the race selection comes instead); in practice and
// in a completed cup it is free.
#pragma once

// The key, fixed rather than configurable: the options file keeps its
// parameters as they are. It is free in all three screens; a racing control
// the player binds to it wins in the racing screen.
constexpr const char* retry_key_name = "f5";

// Adds the key's bindings. Call it before the racing mode registers its
// own keys, so that those override it.
void register_retry_key();

// What the key does, for the screens' tests.
void retry_race();
