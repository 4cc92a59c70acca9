#include "app/entry.h"
#include "platform/args.h"

int main(int argc, char** argv) { return kv::runProgram(kv::commandLineArguments(argc, argv)); }
