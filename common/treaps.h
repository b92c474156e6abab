#pragma once
// The ordered collections of the data model, all built on one treap:
//
//   TTreap            the tree and its node-level operations   common/treap.h
//   TCustomTreapList  indexable base of every list and set     common/treap_list.h
//   TTreapList        list in the caller's order                 "
//   TObjList          owning list in the caller's order          "
//   TSortedList       list in key order, equal keys allowed     common/sorted_list.h
//   TOrderedSet       one element per key (Include/Exclude)      "
//   TObjOrderedSet    owning ordered set                         "
//   TNamedObjSet      owning set of named objects, INamedObj    common/named_obj_set.h
//
// Plain containers hold values (numbers, texts, pointers they do not own)
// and never destroy an element. Owning containers take std::unique_ptr for
// every insertion and destroy elements on replacement, deletion, Clear and
// destruction. Priorities and shuffles draw from zelkor::Random.
//
// Not synchronised: one thread uses a container at a time.
#include "common/named_obj_set.h"
#include "common/sorted_list.h"
#include "common/treap.h"
#include "common/treap_list.h"
