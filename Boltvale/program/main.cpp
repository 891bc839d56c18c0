/*
 * Passes the process arguments on and returns the run's result as exit code.
 */
#include "Boltvale/program/GameProgram.h"

int main(int iArgc, char** ppArgv) { return runGameProgram(iArgc, ppArgv); }
