// Whether the tests run under a tool that slows every process down a lot
// (valgrind's memcheck, the sanitizers), so that loops of real processes
// can scale their counts down there.
#pragma once

bool UnderSlowTools();
