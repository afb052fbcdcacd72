// SPDX-License-Identifier: MIT
// A step's output and standard error in the lab's folder.
#ifndef PRIORITY_LAB_STEPS_STEP_FILES_H
#define PRIORITY_LAB_STEPS_STEP_FILES_H

#include <string>

#include "run/lab_dir.h"

// A step's output and standard error, made new in the lab's folder and
// named only once the step is over, and opened again write-only for the
// child.
struct StepFiles {
  std::string outName, errName;
  int out = -1, err = -1;
  bool outNamed = false, errNamed = false;
  int childOut = -1, childErr = -1;
};

// base + outSuffix and base + ".stderr" made pending and opened again for
// the child; false with the cause in error (what was opened is in files,
// for CloseStepFiles).
bool OpenStepFiles(const LabDir& dir, const std::string& base,
                   const std::string& outSuffix, StepFiles& files,
                   std::string& error);

// Names what is kept and drops the rest; false, told, where a file kept
// could not be named.
bool CloseStepFiles(const LabDir& dir, StepFiles& files, bool keepOut,
                    bool keepErr);

// The step's output kept compressed as name (gzip), named only once it is
// whole: a failure leaves nothing at name. False with the cause in error.
// The output itself is left to CloseStepFiles.
bool KeepOutCompressed(const LabDir& dir, const StepFiles& files,
                       const std::string& name, std::string& error);

// Whether nothing reached the standard error file.
bool ErrIsEmpty(int fd);

#endif
