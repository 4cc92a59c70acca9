#include "app/entry.h"
#include "platform/args.h"
#include "platform/input.h"

int main(int argc, char** argv) { return kv::runProgram(kv::commandLineArguments(argc, argv), kv::standardInput()); }
