#include "RecentFiles.h"
