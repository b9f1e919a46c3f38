#include "vorlak/chebyshev.h"
