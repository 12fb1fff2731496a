// The program that owns the test programs' precompiled header (tests/CMakeLists.txt): its one
// source needs nothing of its own, GoogleTest's main runs no case.
