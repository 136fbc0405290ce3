// thermopt: a home-heating energy audit of one house.
#include "thermopt.h"

int main() { return thermopt::run_audit(); }
