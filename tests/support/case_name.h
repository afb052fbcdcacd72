// SPDX-License-Identifier: MIT
// Names parameterized cases after their own name field.
#ifndef PRIORITY_TRACE_TESTS_CASE_NAME_H
#define PRIORITY_TRACE_TESTS_CASE_NAME_H

#include <gtest/gtest.h>

#include <string>

struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

#endif
