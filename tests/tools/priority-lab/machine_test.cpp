// SPDX-License-Identifier: MIT
// The machine's facts read from a fixture tree in place of /: virtual or
// not and whose, SMT siblings, cpufreq present and absent, the load, and
// how record.json gives them.
#include "setup/machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "export/record_json.h"
#include "folder.h"
#include "steps/lab_warnings.h"

namespace {

void Put(const Folder& root, const std::string& path, const std::string& text) {
  const std::filesystem::path file = root / path;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Two processors of four online: cpu 1 with a sibling and cpufreq, cpu 2
// alone without it.
void Tree(const Folder& root, const std::string& flags) {
  Put(root, "proc/cpuinfo",
      "processor\t: 0\nmodel name\t: A\n" + flags + "\n\nprocessor\t: 1\n" +
          flags + "\n");
  Put(root, "proc/loadavg", "6.00 2.25 3.00 2/345 6789\n");
  Put(root, "sys/devices/system/cpu/online", "0-3\n");
  Put(root, "sys/devices/system/cpu/cpu1/topology/thread_siblings_list",
      "1,3\n");
  Put(root, "sys/devices/system/cpu/cpu1/cpufreq/scaling_governor",
      "performance\n");
  Put(root, "sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq",
      "2400000\n");
  Put(root, "sys/devices/system/cpu/cpu2/topology/thread_siblings_list", "2\n");
}

TEST(Machine, FromAFixtureTree) {
  struct Case {
    const char* flags;
    const char* vendor;   // null: no such file
    const char* product;  // null: no such file
    const char* xen;      // /sys/hypervisor/type, null: none
    int isVirtual;
    const char* hypervisor;
  };
  const Case cases[] = {
      {"flags\t\t: fpu sse hypervisor avx", "QEMU\n", "Standard PC\n", "xen\n",
       1, "QEMU"},
      {"flags\t\t: fpu hypervisor", nullptr, "KVM Virtual Machine\n", nullptr,
       1, "KVM Virtual Machine"},
      {"flags\t\t: fpu hypervisor", nullptr, nullptr, "xen\n", 1, "xen"},
      {"flags\t\t: fpu hypervisor", nullptr, nullptr, nullptr, 1, ""},
      {"flags\t\t: fpu sse avx hypervisorish", "Dell Inc.\n", "R640\n", nullptr,
       0, ""},
      // No flags line (as on arm64, whose line is "Features").
      {"Features\t: fp asimd", "QEMU\n", nullptr, nullptr, -1, ""},
  };
  for (const Case& c : cases) {
    Folder root;
    Tree(root, c.flags);
    if (c.vendor != nullptr) Put(root, "sys/class/dmi/id/sys_vendor", c.vendor);
    if (c.product != nullptr) {
      Put(root, "sys/class/dmi/id/product_name", c.product);
    }
    if (c.xen != nullptr) Put(root, "sys/hypervisor/type", c.xen);
    const MachineFacts facts = ReadMachine(root.path(), {1, 2});
    EXPECT_EQ(facts.isVirtual, c.isVirtual) << c.flags;
    EXPECT_EQ(facts.hypervisor, c.hypervisor) << c.flags;
    EXPECT_EQ(facts.online, 4);
    ASSERT_EQ(facts.processors.size(), 2u);
    const ProcessorFacts& one = facts.processors[0];
    EXPECT_EQ(one.cpu, 1);
    EXPECT_EQ(one.siblings, "1,3");
    EXPECT_TRUE(one.cpufreq);
    EXPECT_EQ(one.governor, "performance");
    EXPECT_EQ(one.currentKhz, 2400000);
    const ProcessorFacts& two = facts.processors[1];
    EXPECT_EQ(two.siblings, "2");
    EXPECT_FALSE(two.cpufreq);
    EXPECT_EQ(two.governor, "");
    EXPECT_EQ(two.currentKhz, -1);
  }
}

TEST(Machine, LoadAverage) {
  const struct {
    const char* text;
    bool read;
    double one;
  } cases[] = {
      {"6.00 2.25 3.00 2/345 6789\n", true, 6.0},
      {"0.00 0.00 0.00 1/1 1", true, 0.0},
      {"6.00 2.25\n", false, 0},
      {"x 1 2 3/4 5\n", false, 0},
      {"-1 2 3 1/2 3\n", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    Folder root;
    Put(root, "proc/loadavg", c.text);
    const LoadReading load = ReadLoad(root.path());
    EXPECT_EQ(load.read, c.read) << c.text;
    EXPECT_DOUBLE_EQ(load.one, c.one) << c.text;
  }
  Folder empty;
  EXPECT_FALSE(ReadLoad(empty.path()).read);
}

TEST(Machine, CountsAProcessorList) {
  const struct {
    const char* list;
    int count;
  } cases[] = {{"0-3,8,10-11", 7}, {"5", 1},  {"0-14", 15}, {"", -1},
               {"3-1", -1},        {"a", -1}, {"1,,2", -1}, {"-2", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(CountOfCpuList(c.list), c.count) << c.list;
  }
}

// record.json: "not exposed" where cpufreq is not, the load per processor
// online, and the working directory.
TEST(Machine, AsTheRecordGivesIt) {
  Folder root;
  Tree(root, "flags\t\t: fpu hypervisor");
  Put(root, "sys/class/dmi/id/sys_vendor", "QEMU\n");
  const MachineFacts facts = ReadMachine(root.path(), {1, 2});
  LabRecord record;
  record.facts["load_average"] = {{"start", nullptr}, {"end", nullptr}};
  RecordMachine(record, facts, ReadLoad(root.path()), "/work/here");
  const nlohmann::ordered_json& machine = record.facts.at("machine");
  EXPECT_EQ(machine.at("virtual"), true);
  EXPECT_EQ(machine.at("hypervisor"), "QEMU");
  EXPECT_TRUE(machine.at("product_name").is_null());
  const auto& cpus = machine.at("setup_processors");
  ASSERT_EQ(cpus.size(), 2u);
  EXPECT_EQ(cpus[0].at("thread_siblings"), "1,3");
  EXPECT_EQ(cpus[0].at("governor"), "performance");
  EXPECT_EQ(cpus[0].at("current_khz"), 2400000);
  EXPECT_EQ(cpus[1].at("governor"), "not exposed");
  EXPECT_EQ(cpus[1].at("current_khz"), "not exposed");
  EXPECT_EQ(record.facts.at("load_average").at("start").size(), 3u);
  EXPECT_DOUBLE_EQ(record.facts.at("load_per_processor").at("start"), 1.5);
  EXPECT_TRUE(record.facts.at("load_per_processor").at("end").is_null());
  EXPECT_EQ(record.facts.at("working_directory"), "/work/here");
  LoadReading end;
  end.read = true;
  end.one = 2;
  RecordLoadAtEnd(record, end, facts.online);
  EXPECT_DOUBLE_EQ(record.facts.at("load_per_processor").at("end"), 0.5);
  RecordFolder(record, "/work/here/lab");
  EXPECT_EQ(record.facts.at("folder"), "/work/here/lab");
  RecordWarnings(record, {{"runs", "5 runs", "the command line", "-n 6"}});
  ASSERT_EQ(record.facts.at("warnings").size(), 1u);
  EXPECT_EQ(record.facts.at("warnings")[0].at("action"), "-n 6");
}

// The lab reads the processors of the set-ups it will take, once each, and
// its record holds every key of its own from the first writing on.
TEST(Machine, ReadForTheSetupsTaken) {
  Folder root;
  Tree(root, "flags\t\t: fpu");
  Lab lab;
  std::vector<SetupResult> results(3);
  results[0].setup.cpus = {2};
  results[1].setup.cpus = {1, 2};
  results[2].setup.cpus = {3};
  results[2].setup.skipped = "the lab may run on only 2 processors";
  ReadLabMachine(lab, results, root.path());
  ASSERT_EQ(lab.machine.processors.size(), 2u);
  EXPECT_EQ(lab.machine.processors[0].cpu, 1);
  EXPECT_EQ(lab.machine.processors[1].cpu, 2);
  EXPECT_EQ(lab.machine.isVirtual, 0);
  EXPECT_TRUE(lab.loadStart.read);
  EXPECT_DOUBLE_EQ(lab.loadStart.one, 6.0);
  const nlohmann::ordered_json& facts = lab.record.facts;
  EXPECT_EQ(facts.at("machine").at("virtual"), false);
  EXPECT_TRUE(facts.at("machine").at("hypervisor").is_null());
  EXPECT_TRUE(facts.at("folder").is_null());
  EXPECT_TRUE(facts.at("warnings").is_array());
  EXPECT_TRUE(facts.at("warnings").empty());
  EXPECT_TRUE(facts.at("load_per_processor").at("end").is_null());
}

// Each set-up's conditions beside what it came to: its runs' shares, and
// each processor's medians, null where no run measured them.
TEST(Machine, TheRecordGivesEachSetupsConditions) {
  std::vector<SetupResult> results(2);
  results[0].outcomes.resize(3);
  const double steal[] = {1, 3, -1}, others[] = {10, 30, -1},
               own[] = {90, 70, 50};
  for (int at = 0; at < 3; ++at) {
    RunConditions& c = results[0].outcomes[at].conditions;
    c.steal = steal[at];
    c.others = others[at];
    c.own = own[at];
    if (at < 2) c.byCpu = {{4, steal[at], -1}};
  }
  LabRecord record;
  record.facts["setups"] =
      nlohmann::ordered_json::array({{{"name", "a"}}, {{"name", "b"}}});
  RecordConditions(record, results);
  const auto& a = record.facts.at("setups")[0].at("conditions");
  EXPECT_EQ(a.at("runs_measured"), 2);
  EXPECT_DOUBLE_EQ(a.at("steal_share").at("median"), 2);
  EXPECT_DOUBLE_EQ(a.at("others_share").at("greatest"), 30);
  EXPECT_DOUBLE_EQ(a.at("own_share").at("least"), 50);
  ASSERT_EQ(a.at("processors").size(), 1u);
  EXPECT_EQ(a.at("processors")[0].at("cpu"), 4);
  EXPECT_DOUBLE_EQ(a.at("processors")[0].at("steal_median"), 2);
  EXPECT_TRUE(a.at("processors")[0].at("others_median").is_null());
  const auto& b = record.facts.at("setups")[1].at("conditions");
  EXPECT_EQ(b.at("runs_measured"), 0);
  EXPECT_TRUE(b.at("steal_share").is_null());
  EXPECT_TRUE(b.at("own_share").is_null());
  EXPECT_TRUE(b.at("processors").empty());
}

}  // namespace
