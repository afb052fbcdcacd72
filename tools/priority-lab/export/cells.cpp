// SPDX-License-Identifier: MIT
#include "export/cells.h"

#include "results/setup_result.h"
#include "results/words.h"
#include "text/escape.h"

std::string Padded(const std::string& text, std::size_t width, bool right) {
  if (text.size() >= width) return text;
  const std::string room(width - text.size(), ' ');
  return right ? room + text : text + room;
}

std::string RoseText(std::int64_t rose, std::int64_t read) {
  const std::string percents = RosePercents(rose, read);
  return Count(rose) + "/" + Count(read) +
         (percents.empty() ? "" : " " + percents);
}

void SetSetupFields(TableRow& row, const SetupColumns& columns,
                    const Setup& setup) {
  row.Set(columns.name, EscapeText(setup.Name()));
  row.Set(columns.processors, std::to_string(setup.processors));
  row.Set(columns.cpus, setup.CpuList());
  row.Set(columns.nice, std::to_string(setup.nice));
  row.Set(columns.policy, setup.policyName);
  row.Set(columns.account, EscapeText(setup.account.name));
}
