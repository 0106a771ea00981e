// The exported operations on pair lists, by handle; the engine itself uses PairList's members.
#pragma once

#include <zqmin/internals.h>
#include <zqmin/records/pair_list.hpp>
