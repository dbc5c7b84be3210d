// The unit that precompiles GoogleTest's header for every test program; it
// has no code of its own.
