#include "demo.h"

int main(void) { return Demo_Run(); }
