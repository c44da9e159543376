# Expected Dunnett single-step adjusted p-values for test_stats.cpp and the
# engine tests. R 4.2 with multcomp 1.4-22 / mvtnorm 1.1-3:
#   Rscript dunnett_oracle.R
suppressMessages(library(multcomp))
run <- function(name, groups) {
  y <- unlist(groups)
  g <- factor(rep(paste0("g", seq_along(groups)), sapply(groups, length)),
              levels = paste0("g", seq_along(groups)))
  fit <- aov(y ~ g)
  set.seed(1)
  s <- summary(glht(fit, linfct = mcp(g = "Dunnett")),
               test = adjusted("single-step",
                               algorithm = GenzBretz(maxpts = 5e6, abseps = 1e-9, releps = 0)))
  cat(sprintf('{"%s", {%s}, {%s}, {%s}},\n', name,
      paste(sprintf("{%s}", sapply(groups, function(v) paste(sprintf("%.17g", v), collapse = ", "))), collapse = ", "),
      paste(sprintf("%.17g", s$test$tstat), collapse = ", "),
      paste(sprintf("%.17g", s$test$pvalues), collapse = ", ")))
}
run("balanced3", list(c(10, 11, 12, 13), c(9, 15, 12, 14), c(20, 22, 19, 30)))
run("unbalanced4", list(c(5.1, 4.8, 5.5, 5.0, 5.3, 4.9), c(5.6, 5.9, 5.2), c(6.1, 5.8, 6.6, 6.0, 6.4), c(4.7, 5.0, 5.2, 4.6, 5.5, 5.1, 4.9)))
run("one_dose", list(c(1.0, 2.0, 3.0, 4.0), c(3.5, 4.5, 5.0)))
run("eight", list(c(100, 98, 103, 101, 99, 102, 97, 100, 104, 96),
                  c(99, 101, 97, 100, 103, 98, 102, 95, 100, 99),
                  c(97, 96, 99, 101, 95, 98, 100, 94, 97, 96),
                  c(95, 94, 97, 93, 96, 98, 92, 95, 94, 96),
                  c(92, 90, 94, 91, 93, 89, 95, 92, 90, 91),
                  c(88, 90, 86, 89, 87, 91, 85, 88, 90, 87),
                  c(85, 83, 86, 84, 82, 87, 81, 85, 84, 83),
                  c(80, 82, 79, 81, 78, 83, 77, 80, 81, 79)))
run("unbalanced_small_df", list(c(2.0, 2.5), c(3.0, 3.6, 2.8), c(2.2)))
# Extreme group-size ratio and one or two error degrees of freedom
# (GenzBretz(maxpts = 2e7, abseps = 1e-10) for these three):
big <- round(10 + sin(1:30) * 2, 3)
run("large_dose_small_control", list(c(9.1, 10.4), big, c(13.0, 12.2, 14.1), c(8.8, 9.9, 9.5)))
run("df_one", list(c(1.0, 2.0), c(3.0), c(5.0)))
run("df_two", list(c(1.0, 2.0, 1.6), c(3.0, 2.2), c(5.0)))
# The engine test's example (doses control, 1, 10, 100):
run("engine_example", list(c(10.2, 11.5, 9.8, 10.9, 10.4), c(10.0, 11.9, 10.7, 11.2, 9.9),
                           c(12.5, 13.1, 11.8, 12.9, 12.2), c(8.1, 9.0, 8.7, 9.5, 8.4, 7.9)))
# Shapiro-Wilk in double precision (AS R94), deterministic large samples:
for (n in c(1000, 5000)) {
  i <- 0:(n - 1)
  for (x in list(exp((i * 0.6180339887498949) %% 1.0), sin(i) + sin(i * 0.37))) {
    r <- shapiro.test(x); cat(n, sprintf("%.17g %.17g\n", r$statistic, r$p.value))
  }
}
