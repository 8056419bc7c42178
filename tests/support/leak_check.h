// The test programs' leak check, for builds with the address sanitizer.
#pragma once

// Looks for memory that nothing points at any more and reports each block
// with the stack that allocated it. Returns 0 when there is none, or in a
// build without the leak checker; 1 when there is.
int check_for_leaks();
