<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="/publication">
    <xsl:for-each select="slide">
      <xsl:value-of select="@barcode"/><xsl:text>,</xsl:text><xsl:value-of select="sample/@barcode"/><xsl:text>&#10;</xsl:text>
    </xsl:for-each>
    <xsl:for-each select="//experiment">
      <xsl:value-of select="@fullnodelabel"/><xsl:text>:</xsl:text><xsl:value-of select="count(kiv)"/><xsl:text>&#10;</xsl:text>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
