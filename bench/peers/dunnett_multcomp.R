# The peer of Dunnett's many-to-one test: R's multcomp (glht with the
# Dunnett contrasts of a one-way model, adjusted P by the multivariate t) on
# eight groups of ten from the formula of BM_DunnettEightByTen.
# Prints one JSON line: {"name": ..., "seconds": median of the runs}.
suppressPackageStartupMessages(library(multcomp))
d <- rep(0:7, each = 10)
r <- rep(0:9, times = 8)
y <- 100 - 0.8 * d + 2 * sin(1.3 * (10 * d + r) + 0.5)
g <- factor(d)
run <- function() summary(glht(aov(y ~ g), linfct = mcp(g = "Dunnett")))
invisible(run())
times <- sapply(seq_len(30), function(i) system.time(run())[["elapsed"]])
cat(sprintf("{\"name\": \"multcomp_dunnett_8x10\", \"seconds\": %.9g}\n", median(times)))
